// The page's side of the web host (console/web/page.cpp), linked into the
// module: each import hands over to the page object the page passes in as
// `Module.page` (page.js).
/* global mergeInto, LibraryManager, Module, Asyncify, HEAPU8, UTF8ToString */
mergeInto(LibraryManager.library, {
  lab6_page_present: function (cells, columns, rows, firstRow, lastRow, cursorX, cursorY, text, textLength, bells) {
    return Module.page.present(
      HEAPU8.subarray(cells, cells + columns * rows * 2),
      firstRow,
      lastRow,
      cursorX,
      cursorY,
      HEAPU8.subarray(text, text + textLength),
      bells,
    );
  },
  lab6_page_wait: function () {
    return Asyncify.handleSleep((wake) => Module.page.waitForInput(wake));
  },
  lab6_page_end: function (status, report, reportLength) {
    Module.page.end(status, reportLength > 0 ? UTF8ToString(report, reportLength) : "");
  },
  lab6_page_code_start: function () {
    return Module.page.codeStart;
  },
  lab6_page_wait_forever: function () {
    return Asyncify.handleSleep(() => {});
  },
});
