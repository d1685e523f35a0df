// The documents' shell commands, held to what a reader does with them.
//
//   node tests/docs/commands.mjs check REPO
//       every page's links and anchors lead somewhere, the repository's paths
//       its code spans name are there, every marker is one this script
//       knows, and every shell block parses (bash -n)
//   node tests/docs/commands.mjs run REPO SCRATCH [PAGE...]
//       each page in a fresh copy of the repository's files (those git
//       tracks or would track, as they are in the working tree), its shell
//       blocks pasted in order into one shell, as a reader on a fresh clone
//       would; every command must succeed
//
// The pages are README.md and the Markdown files under doc/. A ```sh block
// runs as it stands, with no terminal and nothing on standard input. An HTML
// comment on the line before it says otherwise:
//
//   <!-- commands: until "TEXT" -->   the block is interactive (it runs a
//       program on the terminal, or serves until stopped): it passes once
//       TEXT appears in its output, and is stopped there; ending first fails
//   <!-- commands: skip: REASON -->   the block is only parsed (it would
//       change this machine, say); the reason is printed
//
// Between blocks the shell's exported variables and its folder carry over,
// as in the reader's shell.
import { spawn, spawnSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const shell_languages = new Set(["sh", "bash", "shell"]);
const marker_pattern = /^<!--\s*commands:\s*(.*?)\s*-->$/;

// The pages of a repository: README.md, then doc/'s pages by name.
export function pages_of(repo) {
  const pages = ["README.md"];
  const walk = (folder) => {
    for (const entry of fs
      .readdirSync(path.join(repo, folder), { withFileTypes: true })
      .sort((a, b) => a.name.localeCompare(b.name))) {
      const name = path.join(folder, entry.name);
      if (entry.isDirectory()) walk(name);
      else if (entry.name.endsWith(".md")) pages.push(name);
    }
  };
  if (fs.existsSync(path.join(repo, "doc"))) walk("doc");
  return pages;
}

// A marker's text as what it asks for, or an error.
export function parse_marker(text) {
  let match = /^until\s+"([^"]+)"$/.exec(text);
  if (match) return { kind: "until", text: match[1] };
  match = /^skip:\s*(\S.*)$/.exec(text);
  if (match) return { kind: "skip", reason: match[1] };
  return { kind: "error", error: `unknown marker "${text}" (until "TEXT" or skip: REASON)` };
}

// A page's fenced blocks, its headings and its links, each with its line
// number; problems with markers as errors.
export function read_page(text) {
  const lines = text.split("\n");
  const blocks = [];
  const headings = [];
  const links = [];
  const spans = [];
  const errors = [];
  let fence = null;
  let pending_marker = null;
  lines.forEach((line, index) => {
    const number = index + 1;
    if (fence) {
      if (line.startsWith(fence.marks) && line.slice(fence.marks.length).trim() === "") {
        blocks.push(fence);
        fence = null;
      } else {
        fence.lines.push(line);
      }
      return;
    }
    const opening = /^(```+|~~~+)\s*([^\s`]*)/.exec(line);
    if (opening) {
      fence = { marks: opening[1], language: opening[2], line: number + 1, lines: [], marker: null };
      if (pending_marker) {
        if (!shell_languages.has(fence.language)) {
          errors.push(`line ${pending_marker.line}: a marker before a block that is not a shell block`);
        }
        fence.marker = pending_marker;
        pending_marker = null;
      }
      return;
    }
    if (pending_marker) {
      errors.push(`line ${pending_marker.line}: a marker not followed at once by a shell block`);
      pending_marker = null;
    }
    const marker = marker_pattern.exec(line.trim());
    if (marker) {
      const parsed = parse_marker(marker[1]);
      if (parsed.kind === "error") errors.push(`line ${number}: ${parsed.error}`);
      else pending_marker = { ...parsed, line: number };
      return;
    }
    const heading = /^(#{1,6})\s+(.*?)\s*#*\s*$/.exec(line);
    if (heading) headings.push(heading[2]);
    // Links outside code spans: [text](target) and ![alt](target).
    for (const span of line.matchAll(/`([^`]+)`/g)) spans.push({ text: span[1], line: number });
    const prose = line.replace(/`[^`]*`/g, "");
    for (const link of prose.matchAll(/\]\(([^)\s]+)(?:\s+"[^"]*")?\)/g)) {
      links.push({ target: link[1], line: number });
    }
  });
  if (fence) errors.push(`line ${fence.line - 1}: a block that is never closed`);
  if (pending_marker) errors.push(`line ${pending_marker.line}: a marker at the end of the page`);
  return { blocks, headings, links, spans, errors };
}

// The anchors a heading gets where the pages are read (GitHub's rule):
// lower case, punctuation dropped, spaces as hyphens, and a repeated one
// numbered.
export function anchors_of(headings) {
  const anchors = new Set();
  const seen = new Map();
  for (const heading of headings) {
    const text = heading
      .replace(/`/g, "")
      .replace(/\[([^\]]*)\]\([^)]*\)/g, "$1")
      .toLowerCase();
    const base = text.replace(/[^\p{L}\p{N}\p{M}\s_-]/gu, "").replace(/\s/g, "-");
    const count = seen.get(base) ?? 0;
    seen.set(base, count + 1);
    anchors.add(count === 0 ? base : `${base}-${count}`);
  }
  return anchors;
}

// The path a code span names in the repository, as `console/real.cpp` or
// `tests/web/`: one that begins with one of its top folders (a build's
// folders are not there on a fresh clone), without spaces or wildcards.
export function path_in(repo, text) {
  const match = /^([A-Za-z0-9_.-]+)\/[A-Za-z0-9_./-]*$/.exec(text);
  if (!match || /^(build|node_modules)$/.test(match[1])) return null;
  if (!fs.statSync(path.join(repo, match[1]), { throwIfNoEntry: false })?.isDirectory()) return null;
  return text;
}

function parses(script) {
  return spawnSync("bash", ["-n"], { input: script, encoding: "utf8" });
}

// The block's lines as whole commands: a line and those after it until they
// parse together (a line continued with a backslash, a quoted string over
// lines); comment-only and empty lines dropped.
export function commands_of(block_lines) {
  const commands = [];
  let partial = [];
  for (const line of block_lines) {
    partial.push(line);
    const text = partial.join("\n");
    if (text.trim() === "" || /^\s*#/.test(text)) {
      partial = [];
      continue;
    }
    if (!text.endsWith("\\") && parses(text).status === 0) {
      commands.push(text);
      partial = [];
    }
  }
  if (partial.length > 0) commands.push(partial.join("\n"));
  return commands;
}

export function check_repo(repo) {
  const failures = [];
  const anchors = new Map();
  const parsed = new Map();
  for (const page of pages_of(repo)) {
    const read = read_page(fs.readFileSync(path.join(repo, page), "utf8"));
    parsed.set(page, read);
    anchors.set(path.normalize(page), anchors_of(read.headings));
  }
  let block_count = 0;
  for (const [page, read] of parsed) {
    for (const error of read.errors) failures.push(`${page}: ${error}`);
    for (const block of read.blocks) {
      if (!shell_languages.has(block.language)) continue;
      block_count += 1;
      const result = parses(block.lines.join("\n") + "\n");
      if (result.status !== 0)
        failures.push(`${page}: the block at line ${block.line} does not parse:\n${result.stderr}`);
    }
    for (const span of read.spans) {
      const file = path_in(repo, span.text);
      if (file && !fs.existsSync(path.join(repo, file))) failures.push(`${page}:${span.line}: ${file} is not there`);
    }
    for (const link of read.links) {
      if (/^[a-z][a-z0-9+.-]*:/i.test(link.target)) continue;
      const [file, anchor] = link.target.split("#", 2);
      const target = file === "" ? page : path.normalize(path.join(path.dirname(page), decodeURI(file)));
      if (!fs.existsSync(path.join(repo, target))) {
        failures.push(`${page}:${link.line}: ${link.target} leads to no file`);
        continue;
      }
      if (anchor === undefined) continue;
      const known = anchors.get(target);
      if (!known) {
        failures.push(`${page}:${link.line}: ${link.target}: an anchor in a file that is not a page`);
      } else if (!known.has(decodeURIComponent(anchor))) {
        failures.push(`${page}:${link.line}: ${link.target}: ${target} has no heading "#${anchor}"`);
      }
    }
  }
  for (const failure of failures) console.log(failure);
  console.log(
    `docs: ${parsed.size} pages, ${block_count} shell blocks: ${failures.length ? "FAILED" : "links, anchors, paths, markers and shell syntax hold"}`,
  );
  return failures.length === 0;
}

// The repository's files as a fresh clone has them, with the working tree's
// edits: those git tracks and those it would (not ignored).
function copy_repo(repo, target) {
  const listed = spawnSync("git", ["-C", repo, "ls-files", "-z", "--cached", "--others", "--exclude-standard"], {
    encoding: "utf8",
  });
  if (listed.status !== 0) throw new Error(`git ls-files in ${repo}: ${listed.stderr}`);
  for (const name of new Set(listed.stdout.split("\0").filter(Boolean))) {
    const from = path.join(repo, name);
    if (!fs.existsSync(from)) continue;
    fs.mkdirSync(path.dirname(path.join(target, name)), { recursive: true });
    fs.cpSync(from, path.join(target, name), { verbatimSymlinks: true, preserveTimestamps: true });
  }
}

const single_quoted = (text) => `'${text.replace(/'/g, "'\\''")}'`;

// A reader's fresh shell has none of the variables a test run or CI sets
// (a WINEPREFIX, say): the blocks start from these only.
const kept_variables = ["PATH", "USER", "LOGNAME", "SHELL", "LANG", "LC_ALL", "TMPDIR"];
function fresh_environment() {
  return Object.fromEntries(
    kept_variables.filter((name) => name in process.env).map((name) => [name, process.env[name]]),
  );
}

// The shell script of one block: the state the last block left, the block's
// commands, each checked, the state it leaves.
function block_script(block, state) {
  const script = [
    `if [ -f ${single_quoted(state.exports)} ]; then . ${single_quoted(state.exports)}; fi`,
    `cd "$(cat ${single_quoted(state.folder)})" || exit 1`,
  ];
  for (const command of commands_of(block.lines)) {
    script.push(
      command,
      `docs_status=$?; if [ "$docs_status" -ne 0 ]; then echo "docs: status $docs_status from:" ${single_quoted(command)} >&2; exit 1; fi`,
    );
  }
  script.push(`export -p >${single_quoted(state.exports)}`, `pwd >${single_quoted(state.folder)}`);
  return script.join("\n") + "\n";
}

// Runs a block in a session of its own (no terminal, nothing on standard
// input), its output to the log. Resolves to a verdict.
function run_block(block, script, log, seconds) {
  return new Promise((resolve) => {
    const child = spawn("bash", ["--noprofile", "--norc", "-c", script], {
      detached: true,
      env: fresh_environment(),
      stdio: ["ignore", "pipe", "pipe"],
    });
    let seen = "";
    let verdict = null;
    const stop = (result) => {
      if (verdict) return;
      verdict = result;
      try {
        process.kill(-child.pid, "SIGTERM");
      } catch {
        // Already gone.
      }
      setTimeout(() => {
        try {
          process.kill(-child.pid, "SIGKILL");
        } catch {
          // Already gone.
        }
      }, 5000).unref();
    };
    const timer = setTimeout(() => stop({ ok: false, why: `still running after ${seconds} s` }), seconds * 1000);
    const take = (chunk) => {
      fs.appendFileSync(log, chunk);
      if (block.marker?.kind === "until" && !verdict) {
        seen = (seen + chunk.toString("utf8")).slice(-4096);
        if (seen.includes(block.marker.text)) stop({ ok: true, why: `"${block.marker.text}" appeared; stopped` });
      }
    };
    child.stdout.on("data", take);
    child.stderr.on("data", take);
    child.on("close", (status, signal) => {
      clearTimeout(timer);
      if (verdict) return resolve(verdict);
      if (block.marker?.kind === "until") {
        return resolve({ ok: false, why: `ended (${signal ?? status}) before "${block.marker.text}" appeared` });
      }
      resolve(status === 0 ? { ok: true, why: "ran" } : { ok: false, why: `ended with ${signal ?? status}` });
    });
  });
}

function tail_of(log, count) {
  if (!fs.existsSync(log)) return "";
  return fs.readFileSync(log, "utf8").split("\n").slice(-count).join("\n");
}

export async function run_pages(repo, scratch, chosen) {
  const pages = chosen.length > 0 ? chosen : pages_of(repo);
  const seconds = Number(process.env.LAB6_DOCS_BLOCK_SECONDS ?? 3600);
  let ok = true;
  for (const page of pages) {
    const { blocks, errors } = read_page(fs.readFileSync(path.join(repo, page), "utf8"));
    const shell_blocks = blocks.filter((block) => shell_languages.has(block.language));
    if (errors.length > 0) {
      for (const error of errors) console.log(`${page}: ${error}`);
      ok = false;
      continue;
    }
    if (shell_blocks.length === 0) continue;
    const folder = path.join(scratch, page.replace(/[/.]/g, "_"));
    fs.rmSync(folder, { recursive: true, force: true });
    const copy = path.join(folder, "lab6");
    const home = path.join(folder, "home");
    fs.mkdirSync(home, { recursive: true });
    copy_repo(repo, copy);
    const state = { exports: path.join(folder, "exports.sh"), folder: path.join(folder, "folder") };
    fs.writeFileSync(state.folder, copy + "\n");
    // A home of its own, so that ~/.local and the like stay in the scratch
    // folder; npm keeps the user's settings and cache.
    const real_home = process.env.HOME ?? "";
    const environment = `export HOME=${single_quoted(home)} NPM_CONFIG_USERCONFIG=${single_quoted(
      path.join(real_home, ".npmrc"),
    )} npm_config_cache=${single_quoted(process.env.npm_config_cache ?? path.join(real_home, ".npm"))}\n`;
    fs.writeFileSync(state.exports, environment);
    const log = path.join(folder, "log");
    let page_ok = true;
    for (const [index, block] of shell_blocks.entries()) {
      const name = `${page}: block ${index + 1} (line ${block.line})`;
      if (block.marker?.kind === "skip") {
        console.log(`${name}: skipped: ${block.marker.reason}`);
        continue;
      }
      fs.appendFileSync(log, `\n==== ${name}\n${block.lines.join("\n")}\n====\n`);
      const started = Date.now();
      const verdict = await run_block(block, block_script(block, state), log, seconds);
      const took = ((Date.now() - started) / 1000).toFixed(0);
      console.log(`${name}: ${verdict.ok ? "ok" : "FAILED"}: ${verdict.why} (${took} s)`);
      if (!verdict.ok) {
        console.log(`---- the end of ${log}:\n${tail_of(log, 40)}\n----`);
        page_ok = false;
        break;
      }
      if (block.marker?.kind === "until") {
        // An interactive block leaves no state of its own: the reader stops
        // it and goes on in the same shell.
        continue;
      }
    }
    // The log stays; the copy, whose builds are large, only when it failed.
    if (page_ok) {
      fs.rmSync(copy, { recursive: true, force: true });
      fs.rmSync(home, { recursive: true, force: true });
    } else {
      console.log(`${page}: its copy is kept in ${folder}`);
    }
    ok &&= page_ok;
  }
  return ok;
}

async function main(mode, repo, ...rest) {
  if (mode === "check" && repo) return check_repo(repo) ? 0 : 1;
  if (mode === "run" && repo && rest.length > 0) {
    const [scratch, ...chosen] = rest;
    return (await run_pages(path.resolve(repo), path.resolve(scratch), chosen)) ? 0 : 1;
  }
  console.error("usage: node tests/docs/commands.mjs check REPO | run REPO SCRATCH [PAGE...]");
  return 2;
}

// Run as a program; the tests import it.
if (import.meta.url === pathToFileURL(process.argv[1]).href) process.exitCode = await main(...process.argv.slice(2));
