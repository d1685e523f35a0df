// What the page says when lab6 cannot start in it, in place of a black
// screen: opened from the disk (file://), where browsers load none of its
// modules, or with its module not loaded at all (a file missing, a server
// that gives JavaScript another type). A plain script, which browsers run
// from the disk too.
"use strict";
(() => {
  // A paragraph a language; what is between backquotes is to be typed.
  const say = (texts) => {
    for (const id of ["display", "keys", "controls", "again"]) document.getElementById(id).hidden = true;
    const status = document.getElementById("status");
    status.classList.add("notice");
    status.replaceChildren(
      ...Object.entries(texts).map(([language, text]) => {
        const paragraph = document.createElement("span");
        paragraph.lang = language;
        text.split("`").forEach((part, i) => {
          if (i % 2 === 0) {
            paragraph.append(part);
          } else {
            const typed = document.createElement("code");
            typed.textContent = part;
            paragraph.append(typed);
          }
        });
        return paragraph;
      }),
    );
  };
  if (location.protocol === "file:") {
    say({
      ru:
        "Страница открыта с диска (`file://`), а оттуда браузеры не загружают её модули JavaScript, поэтому " +
        "программа здесь не запустится. Откройте её через веб-сервер: например, выполните в этой папке " +
        "`python3 -m http.server` и откройте `http://localhost:8000/` — или выложите папку на любой хостинг " +
        "статических файлов.",
      en:
        "Opened from the disk (`file://`), this page cannot run: browsers load no JavaScript modules from " +
        "there. Serve its folder instead, for example with `python3 -m http.server` run in it, then open " +
        "`http://localhost:8000/`; any static file host does as well.",
    });
    return;
  }
  document.getElementById("program").addEventListener("error", () =>
    say({
      ru:
        "Программа не загрузилась: сервер не отдал модули страницы (`page.js`, `screen.js`, `lab6.js`) или отдал " +
        "их не как JavaScript. Подробности — в консоли браузера.",
      en:
        "The program did not load: the server did not give the page's modules (`page.js`, `screen.js`, " +
        "`lab6.js`), or gave them as something other than JavaScript. The browser's console says more.",
    }),
  );
})();
