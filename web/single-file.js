// Makes the page one self-contained HTML file from its folder: the styles,
// the terminal widget and the page's script inline, and the worker, the
// module's loader and the module itself (base64) in an inline element that
// the page starts its worker from, as a blob. Such a file opens from disk in
// Chromium, which starts no worker from a file:// address, as in Firefox,
// and from any static host. Its Content-Security-Policy is the folder's,
// with the inline scripts named by their hashes.
// Usage: node single-file.js PAGE_FOLDER OUTPUT
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';

const [folder, output] = process.argv.slice(2);
const read = (name) => fs.readFileSync(path.join(folder, name), 'utf8');

// What would end an inline element early, or make the parser take what
// follows for something else: no file of the page holds it, and none may.
function inline(name, text, tag) {
  for (const ending of ['</' + tag, '<!--']) {
    if (text.toLowerCase().includes(ending)) {
      throw new Error(name + ' holds "' + ending + '", which cannot stand inline');
    }
  }
  return text;
}

const wasm = fs.readFileSync(path.join(folder, 'quorvale.wasm')).toString('base64');
const workerSource = 'self.quorvaleModuleBase64 = "' + wasm + '";\n' +
                     read('worker.js') + '\n' + read('quorvale.js');

let html = read('index.html');
const replace = (from, to) => {
  if (!html.includes(from)) {
    throw new Error('index.html holds no ' + from);
  }
  html = html.replace(from, () => to);
};
replace('<link rel="stylesheet" href="xterm.css">',
        '<style>\n' + inline('xterm.css', read('xterm.css'), 'style') + '</style>');
replace('<link rel="stylesheet" href="style.css">',
        '<style>\n' + inline('style.css', read('style.css'), 'style') + '</style>');
replace('<script src="xterm.js"></script>',
        '<script>\n' + inline('xterm.js', read('xterm.js'), 'script') + '</script>');
// The page's modules in one, those it imports first: an import of a module
// beside it is dropped, and so is the word export.
const modules = ['working.js', 'lines.js', 'screen.js', 'transcript.js', 'table.js', 'typing.js', 'page.js'].map((name) => read(name)
    .replace(/^import [^;]* from '\.\/[a-z-]+\.js';\n/gm, '')
    .replace(/^export /gm, '')).join('\n');
if (/^(import|export) /m.test(modules)) {
  throw new Error('a module of the page imports or exports what cannot be made one');
}
replace('<script type="module" src="page.js"></script>',
        '<script type="text/plain" id="quorvale-worker">\n' +
        inline('the worker', workerSource, 'script') + '</script>\n' +
        '<script type="module">\n' + inline('the modules', modules, 'script') + '</script>');
// The policy of the folder's page, made the single file's: its two scripts
// by their hashes, its worker a blob, which takes this policy with it.
const hash = (text) => "'sha256-" + crypto.createHash('sha256').update(text).digest('base64') + "'";
const scripts = [...html.matchAll(/<script(?: type="module")?>([^]*?)<\/script>/g)].map((match) => hash(match[1]));
if (scripts.length !== 2) {
  throw new Error('the page as one file has ' + scripts.length + ' scripts, where it has two');
}
const policy = /<meta http-equiv="Content-Security-Policy" content="([^"]*)">/.exec(html);
if (!policy) {
  throw new Error('index.html holds no Content-Security-Policy');
}
const ownPolicy = policy[1].replace("script-src 'self'", 'script-src ' + scripts.join(' '))
    .replace("worker-src 'self'", 'worker-src blob:').replace("style-src 'self'", 'style-src');
if (/'self'/.test(ownPolicy)) {
  throw new Error('the policy still names the folder: ' + ownPolicy);
}
replace(policy[0], '<meta http-equiv="Content-Security-Policy" content="' + ownPolicy + '">');
fs.writeFileSync(output, html);
