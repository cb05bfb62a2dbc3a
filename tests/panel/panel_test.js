// The settings panel run under node against a stand-in of the host's scripting objects, and
// compared with what the plug-in itself makes of the same preferences (settings_oracle, which
// runs the plug-in's code in the simulated host).
//
//   node panel_test.js "panel/Tetrafix Settings.jsx" path/to/tfx_settings_oracle
"use strict";

const test = require("node:test");
const assert = require("node:assert/strict");
const fs = require("node:fs");
const vm = require("node:vm");
const { execFileSync } = require("node:child_process");
const acorn = require("acorn");

const [panelPath, oraclePath] = process.argv.slice(2);
if (!panelPath || !oraclePath) throw new Error("usage: panel_test.js PANEL.jsx ORACLE");
const source = fs.readFileSync(panelPath, "utf8");

// ---- the plug-in's answers ------------------------------------------------------------------

const field = (text) => "=" + Buffer.from(text, "utf8").toString("hex");

function oracle(mode, lines) {
  const input = lines.length ? lines.join("\n") + "\n" : "";
  const out = execFileSync(oraclePath, [mode], { input, encoding: "utf8" });
  return out.split("\n").filter((line) => line !== "");
}

const pluginTable = JSON.parse(oracle("table", []).join("\n"));
const keys = pluginTable.map((spec) => spec.key);

// The values the plug-in reads when every key holds the text, in table order.
function pluginReads(texts) {
  return oracle("read", texts.map(field)).map((line) => JSON.parse(line));
}

function pluginLanguage(cases) {
  const lines = cases.map((c) => field(c.hostTag) + " " + (c.override === undefined ? "-" : field(c.override)));
  return oracle("language", lines);
}

// ---- ES3 --------------------------------------------------------------------------------------

// Words ES3 reserves even as property names; acorn lets them pass there.
const ES3_RESERVED = new Set(("break case catch continue default delete do else finally for function if in " +
  "instanceof new return switch this throw try typeof var void while with abstract boolean byte char class " +
  "const debugger double enum export extends final float goto implements import int interface long native " +
  "package private protected public short static super synchronized throws transient volatile null true false").split(" "));

function walk(node, visit) {
  if (node === null || typeof node !== "object") return;
  if (typeof node.type === "string") visit(node);
  for (const value of Object.values(node)) {
    if (Array.isArray(value)) value.forEach((child) => walk(child, visit));
    else if (value && typeof value === "object" && typeof value.type === "string") walk(value, visit);
  }
}

// Throws on anything the host's ES3 engine would not parse.
function parseEs3(text) {
  const ast = acorn.parse(text, { ecmaVersion: 3, sourceType: "script", allowReserved: false });
  walk(ast, (node) => {
    const name = node.type === "MemberExpression" && !node.computed ? node.property.name
      : node.type === "Property" && node.key.type === "Identifier" ? node.key.name : null;
    if (name && ES3_RESERVED.has(name)) throw new SyntaxError(`reserved word "${name}" as a property name`);
  });
  return ast;
}

// What ES5 and later added to the built-ins; the host's engine has none of it.
const STRIP_LATER_BUILTINS = `(function (g) {
  var drop = {
    "Array": ["isArray", "from", "of"],
    "Array.prototype": ["indexOf", "lastIndexOf", "forEach", "map", "filter", "reduce", "reduceRight", "some",
      "every", "includes", "find", "findIndex", "fill", "flat", "flatMap"],
    "Object": ["keys", "create", "defineProperty", "defineProperties", "getPrototypeOf", "getOwnPropertyNames",
      "getOwnPropertyDescriptor", "freeze", "seal", "preventExtensions", "isFrozen", "isSealed", "isExtensible",
      "assign", "entries", "values"],
    "String.prototype": ["trim", "trimLeft", "trimRight", "trimStart", "trimEnd", "padStart", "padEnd", "includes",
      "startsWith", "endsWith", "repeat"],
    "Function.prototype": ["bind"],
    "Date": ["now"],
    "Date.prototype": ["toISOString", "toJSON"],
    "Number": ["isNaN", "isFinite", "isInteger", "parseInt", "parseFloat"]
  };
  for (var path in drop) {
    var parts = path.split("."), owner = g;
    for (var i = 0; i < parts.length; i++) owner = owner[parts[i]];
    for (var j = 0; j < drop[path].length; j++) delete owner[drop[path][j]];
  }
  var globals = ["JSON", "Map", "Set", "WeakMap", "WeakSet", "Promise", "Symbol", "Reflect", "Proxy"];
  for (var k = 0; k < globals.length; k++) delete g[globals[k]];
})(this);`;

function es3Context() {
  const context = vm.createContext({});
  vm.runInContext(STRIP_LATER_BUILTINS, context);
  return context;
}

const panelAst = parseEs3(source);

// A top-level literal of the panel (SETTINGS, TEXTS), evaluated on its own.
function panelLiteral(name) {
  let found = null;
  walk(panelAst, (node) => {
    if (node.type === "VariableDeclarator" && node.id.name === name) found = node.init;
  });
  assert.ok(found, `the panel declares ${name}`);
  // Through JSON: objects of another realm never compare equal to ours.
  return JSON.parse(JSON.stringify(vm.runInNewContext("(" + source.slice(found.start, found.end) + ")")));
}

const panelTexts = panelLiteral("TEXTS");

// ---- the host's scripting objects -------------------------------------------------------------

const SECTION = "Settings_Tetrafix";
const PREFType = Object.freeze({
  PREF_Type_MACHINE_SPECIFIC: 0,
  PREF_Type_MACHINE_INDEPENDENT: 1,
  PREF_Type_MACHINE_INDEPENDENT_RENDER: 2,
  PREF_Type_MACHINE_INDEPENDENT_OUTPUT: 3,
  PREF_Type_MACHINE_INDEPENDENT_COMPOSITION: 4,
  PREF_Type_MACHINE_SPECIFIC_TEXT: 5,
  PREF_Type_MACHINE_SPECIFIC_PAINT: 6,
});
const PREF_TYPES = new Set(Object.values(PREFType));

function checkArgs(what, args, count) {
  assert.equal(args.length, count, `${what} takes ${count} arguments`);
  for (let i = 0; i < count; i++) {
    assert.equal(typeof args[i], i === count - 1 ? "number" : "string", `${what} argument ${i + 1}`);
  }
  assert.ok(PREF_TYPES.has(args[count - 1]), `${what}: a PREFType`);
}

// app.preferences: text values by type, section and key. Reading a missing key throws.
class Preferences {
  constructor(host, stored) {
    this.host = host;
    this.store = new Map();
    for (const [key, value] of Object.entries(stored)) this.store.set(this.id(PREFType.PREF_Type_MACHINE_SPECIFIC, SECTION, key), value);
  }
  id(type, section, key) { return `${type}/${section}/${key}`; }
  havePref(...args) {
    checkArgs("havePref", args, 3);
    return this.store.has(this.id(args[2], args[0], args[1]));
  }
  getPrefAsString(...args) {
    checkArgs("getPrefAsString", args, 3);
    const id = this.id(args[2], args[0], args[1]);
    if (!this.store.has(id)) throw new Error("no such preference");
    return this.store.get(id);
  }
  savePrefAsString(...args) {
    checkArgs("savePrefAsString", args, 4);
    if (this.host.failSave) throw new Error("the preferences are locked");
    this.store.set(this.id(args[3], args[0], args[1]), args[2]);
    this.host.events.push(`write ${args[1]}`);
  }
  saveToDisk(...args) {
    assert.equal(args.length, 0);
    this.host.events.push("saveToDisk");
  }
  stored(key) { return this.store.get(this.id(PREFType.PREF_Type_MACHINE_SPECIFIC, SECTION, key)); }
}

// ScriptUI: the containers and controls the panel may use, with their real names.
class Control {
  constructor(type, text, props) {
    this.type = type;
    this.text = text === undefined ? "" : text;
    this.name = props && props.name;
    this.children = [];
  }
}

class Container extends Control {
  constructor(type, text, props) {
    super(type, text, props);
    this.layout = { layout() {}, resize() {} };
  }
  add(type, bounds, text, props) {
    assert.equal(bounds, undefined);
    let control;
    switch (type) {
      case "group": control = new Container(type, text, props); break;
      case "panel": control = new Container(type, text, props); break;
      case "statictext": case "edittext": case "button": control = new Control(type, text, props); break;
      case "checkbox": control = new Control(type, text, props); control.value = false; break;
      case "dropdownlist": control = new DropDownList(text, props); break;
      default: throw new Error(`ScriptUI has no control type "${type}"`);
    }
    this.children.push(control);
    return control;
  }
}

class DropDownList extends Control {
  constructor(items, props) {
    super("dropdownlist", "", props);
    assert.ok(Array.isArray(items) || (items && typeof items.length === "number"), "a dropdownlist gets its items");
    this.items = Array.from(items, (text, index) => ({ text: String(text), index }));
    this.current = null;
  }
  get selection() { return this.current; }
  // Setting the selection, by index or item, fires onChange as a user's choice does.
  set selection(value) {
    const item = value === null ? null : typeof value === "number" ? this.items[value] : value;
    assert.ok(item !== undefined, `no item ${value}`);
    this.current = item;
    if (typeof this.onChange === "function") this.onChange();
  }
}

class Panel extends Container {
  constructor() { super("panel", "Tetrafix Settings.jsx"); }
}

class Window extends Container {
  constructor(type, title, bounds, props) {
    super("window", title, props);
    assert.ok(["palette", "dialog", "window"].includes(type));
    this.kind = type;
    this.shown = false;
  }
  center() {}
  show() { this.shown = true; }
}

class CompItem {}

// A fresh host with these preferences; options: isoLanguage (undefined: not offered), locale
// ($.locale), commands (menu names to ids), activeComp, failSave.
function makeHost(stored = {}, options = {}) {
  const host = { events: [], alerts: [], executed: [], failSave: !!options.failSave, windows: [] };
  host.preferences = new Preferences(host, stored);
  const commands = options.commands || { "Tetrafix: Track": 4711 };
  const app = {
    preferences: host.preferences,
    project: { activeItem: options.activeComp === false ? null : new CompItem() },
    findMenuCommandId(name) {
      assert.equal(arguments.length, 1);
      return Object.prototype.hasOwnProperty.call(commands, name) ? commands[name] : 0;
    },
    executeCommand(id) {
      assert.equal(typeof id, "number");
      host.executed.push(id);
      host.events.push(`execute ${id}`);
    },
  };
  if (!("isoLanguage" in options)) app.isoLanguage = "en_US";
  else if (options.isoLanguage !== undefined) app.isoLanguage = options.isoLanguage;

  const context = es3Context();
  Object.assign(context, {
    app, PREFType, Panel, CompItem,
    Window: function (...args) { const w = new Window(...args); host.windows.push(w); return w; },
    alert(text, title) {
      host.alerts.push({ text: String(text), title });
      host.events.push("alert");
    },
  });
  context.Window.prototype = Window.prototype;
  if (options.locale !== undefined) context.$ = { locale: options.locale };
  host.context = context;
  return host;
}

const compiledPanel = (context) => vm.compileFunction(source, [], { parsingContext: context, filename: panelPath });

// Opens the panel docked (the host hands it a Panel), or floating (run from File > Scripts).
function open(host, floating = false) {
  const root = floating ? vm.runInContext("this", host.context) : new Panel();
  compiledPanel(host.context).call(root);
  host.root = floating ? host.windows[0] : root;
  return host;
}

function find(root, name) {
  if (root.name === name) return root;
  for (const child of root.children) {
    const hit = find(child, name);
    if (hit) return hit;
  }
  return null;
}

function control(host, key) {
  const c = find(host.root, key);
  assert.ok(c, `a control named ${key}`);
  return c;
}

// The value a control shows, as the integer stored for it.
function shown(host, key) {
  const c = control(host, key);
  if (c.type === "dropdownlist") return c.selection.index;
  if (c.type === "checkbox") return c.value ? 1 : 0;
  assert.equal(c.type, "edittext");
  assert.match(c.text, /^-?[0-9]+$/);
  return Number(c.text);
}

const shownAll = (host) => keys.map((key) => shown(host, key));

function type(host, key, text) {
  const field = control(host, key);
  field.text = text;
  field.onChange();
}

function click(host, name) {
  const c = control(host, name);
  if (c.type === "checkbox") c.value = !c.value;
  c.onClick();
}

function written(host) {
  return host.events.filter((e) => e.startsWith("write ")).map((e) => e.slice(6));
}

// ---- tests ------------------------------------------------------------------------------------

test("the panel parses as ES3 and the check rejects what ES3 lacks", () => {
  const later = ["let x = 1;", "const x = 1;", "var f = () => 1;", "var s = `a`;", "var o = {a: 1,};",
    "var o = {get a() { return 1; }};", "o.default = 1;", "var o = {class: 1};", "for (var x of y) {}",
    "function f(a = 1) {}", "var {a} = o;", "class A {}"];
  for (const text of later) assert.throws(() => parseEs3(text), undefined, text);
  assert.doesNotThrow(() => parseEs3("var o = {a: 1}; o['default'] = [1, 2];"));
});

test("the panel uses no built-in that ES3 lacks", () => {
  for (const text of ["[1].indexOf(1)", "' a '.trim()", "JSON.stringify(1)", "Object.keys({})", "Date.now()",
    "(function () {}).bind(null)", "Array.isArray([])"]) {
    assert.throws(() => vm.runInContext(text, es3Context()), (e) => e.name === "TypeError" || e.name === "ReferenceError", text);
  }
  // Opening it, docked and floating, with every control used once, runs in that engine.
  for (const floating of [false, true]) {
    const host = open(makeHost({ UILangOverride: "ja" }), floating);
    type(host, "AlphaThreshold", "40px");
    control(host, "AnalyzeRange").selection = 1;
    click(host, "SwapAB");
    click(host, "Track");
    assert.deepEqual(host.executed, [4711]);
  }
});

test("the panel's file is 7-bit ASCII", () => {
  const bytes = fs.readFileSync(panelPath);
  const at = bytes.findIndex((b) => b > 0x7f);
  assert.equal(at, -1, `non-ASCII byte at offset ${at}`);
});

test("the panel's settings table is the plug-in's", () => {
  assert.deepEqual(panelLiteral("SETTINGS"), pluginTable);
});

test("both languages label every setting, and a choice has one item per value", () => {
  for (const language of ["en", "ja"]) {
    const texts = panelTexts[language];
    for (const spec of pluginTable) {
      const entry = texts[spec.key];
      assert.ok(entry && entry.label && entry.tip, `${language} ${spec.key}`);
      if (spec.kind === "choice") assert.equal(entry.items.length, spec.maximum - spec.minimum + 1, `${language} ${spec.key}`);
    }
    for (const key of ["title", "notInstalled", "noComp", "saveFailed"]) assert.ok(texts[key], `${language} ${key}`);
    assert.ok(texts.track.label && texts.track.tip);
  }
});

test("docked it fills the host's panel; from File > Scripts it opens a floating window", () => {
  const docked = open(makeHost());
  assert.equal(docked.windows.length, 0);
  const floating = open(makeHost(), true);
  assert.equal(floating.windows.length, 1);
  assert.equal(floating.root.kind, "palette");
  assert.equal(floating.root.text, panelTexts.en.title);
  assert.ok(floating.root.shown);
  for (const host of [docked, floating]) {
    for (const name of [...keys, "Track"]) {
      assert.ok(control(host, name).helpTip, `${name} has a help tip`);
    }
  }
});

test("without stored values it shows the defaults and writes nothing", () => {
  const host = open(makeHost());
  assert.deepEqual(shownAll(host), pluginTable.map((spec) => spec.defaultValue));
  assert.deepEqual(host.events, []);
});

// Each text is stored under every key; the panel must show what the plug-in reads.
const STORED_TEXTS = [
  "0", "1", "2", "3", "5", "7", "-1", "45", "-200", "181", "300", "255", "16", "abc", "40px", " -5", "", "+", "-",
  "- 5", "+-3", "\t+12", "\n3", "\u000b3", "\f3", "\r3", "\u00a03", "\u30003", "\uff13", "3\u00005", "\u00005",
  "99999999999999999999", "-99999999999999999999", "2147483648", "-2147483649", "0x10", "1e3", "00200",
  "  128  ", "-0", " ".repeat(30) + "7", " ".repeat(31) + "7", "1".repeat(40), "-90", "180", "-91", "90.9",
];

test("stored values are read, clamped and refused exactly as the plug-in does", () => {
  const expected = pluginReads(STORED_TEXTS);
  STORED_TEXTS.forEach((text, i) => {
    const stored = Object.fromEntries(keys.map((key) => [key, text]));
    const host = open(makeHost(stored));
    assert.deepEqual(shownAll(host), expected[i], `stored ${JSON.stringify(text)}`);
    assert.deepEqual(host.events, [], "opening writes nothing");
  });
});

test("a typed number is clamped as the plug-in would read it; text without digits keeps the value", () => {
  const typed = ["300", "0", "-5", "40px", " 77", "abc", "", "-", "181", "-200", "45", "-91", " ".repeat(31) + "9"];
  const plugin = pluginReads(typed);
  for (const key of ["AlphaThreshold", "PowerPinOrientation"]) {
    const index = keys.indexOf(key);
    typed.forEach((text, i) => {
      const host = open(makeHost({ AlphaThreshold: "99", PowerPinOrientation: "-45" }));
      const before = shown(host, key);
      type(host, key, text);
      const hasDigits = /^[ \t\n\v\f\r]*[+-]?[0-9]/.test(text.slice(0, 31));
      const value = hasDigits ? plugin[i][index] : before;
      assert.equal(shown(host, key), value, `${key} typed ${JSON.stringify(text)}`);
      assert.equal(control(host, key).text, String(value));
      assert.equal(host.preferences.stored(key), String(value));
    });
  }
});

test("a change writes every key as the plug-in reads them, then saves the preferences", () => {
  const host = open(makeHost({ TargetShape: "7", AlphaThreshold: "300", PowerPinOrientation: " -200x", SwapAB: "5" }));
  control(host, "TargetShape").selection = 1;
  click(host, "CreateCornerNulls");
  control(host, "AnalyzeRange").selection = 2;
  type(host, "AlphaThreshold", "12");
  const values = shownAll(host);
  assert.deepEqual(values, [1, 12, 2, 0, 0, -90, 1, 0, 1]);

  // Every change: a write per key, then one save.
  const perChange = [...keys.map((k) => `write ${k}`), "saveToDisk"];
  assert.deepEqual(host.events, [].concat(perChange, perChange, perChange, perChange));

  const stored = keys.map((key) => host.preferences.stored(key));
  stored.forEach((text) => assert.match(text, /^-?[0-9]+$/));
  const read = pluginReads(stored);
  keys.forEach((key, i) => assert.equal(read[i][i], values[i], `the plug-in reads ${key} back`));
});

test("choosing the item already chosen writes nothing", () => {
  const host = open(makeHost({ TrackingMode: "1" }));
  control(host, "TrackingMode").selection = 1;
  assert.deepEqual(host.events, []);
});

test("Track saves the settings, then runs the plug-in's menu command", () => {
  const host = open(makeHost({}, { commands: { "Tetrafix: Track": 4711, "New Composition...": 2000 } }));
  click(host, "Track");
  assert.deepEqual(host.executed, [4711]);
  assert.equal(host.events[host.events.length - 1], "execute 4711");
  assert.equal(host.events[host.events.length - 2], "saveToDisk");
  assert.deepEqual(written(host), keys);
  assert.deepEqual(host.alerts, []);
});

test("Track says plainly when the plug-in is missing, no composition is active or saving fails", () => {
  const cases = [
    { options: { commands: {} }, language: "en", text: "notInstalled" },
    { options: { commands: {}, isoLanguage: "ja_JP" }, language: "ja", text: "notInstalled" },
    { options: { activeComp: false }, language: "en", text: "noComp" },
    { options: { failSave: true }, language: "en", text: "saveFailed" },
  ];
  for (const c of cases) {
    const host = open(makeHost({}, c.options));
    click(host, "Track");
    assert.deepEqual(host.executed, [], c.text);
    assert.equal(host.alerts.length, 1, c.text);
    assert.ok(host.alerts[0].text.startsWith(panelTexts[c.language][c.text]), c.text);
    assert.equal(host.alerts[0].title, panelTexts[c.language].title);
  }
  assert.match(panelTexts.en.notInstalled, /Tetrafix: Track/);
});

test("the language follows the plug-in's rule, the override first", () => {
  const cases = [];
  for (const hostTag of ["en_US", "ja_JP", "JA", "jA", "de_DE", "j", ""]) {
    for (const override of [undefined, "", "ja", "JA", "jA", "ja_JP", "jaXYZW", "en", "de", "x", "j", " ja",
      "\u0000ja", "\u65e5\u672c"]) {
      cases.push({ hostTag, override });
    }
  }
  const plugin = pluginLanguage(cases);
  cases.forEach((c, i) => {
    const stored = c.override === undefined ? {} : { UILangOverride: c.override };
    const label = `host ${JSON.stringify(c.hostTag)}, override ${JSON.stringify(c.override)}`;
    // app.isoLanguage is the host's language; $.locale stands in where a host lacks it.
    for (const options of [{ isoLanguage: c.hostTag }, { isoLanguage: undefined, locale: c.hostTag }]) {
      const host = open(makeHost(stored, options));
      const language = plugin[i];
      assert.equal(control(host, "Track").text, panelTexts[language].track.label, label);
      assert.equal(control(host, "AnalyzeRange").items[1].text, panelTexts[language].AnalyzeRange.items[1], label);
    }
  });
});
