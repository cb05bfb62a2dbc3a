// Tetrafix Settings: the nine settings of the Tetrafix plug-in, read from and written to the
// host's preferences, and a button that runs "Tetrafix: Track".
//
// Put this file in the host's Scripts/ScriptUI Panels folder: it then opens from the Window menu
// as a dockable panel. Run from File > Scripts it opens as a floating window.
//
// The host's script engine is ES3: no JSON, no Array.prototype.indexOf, no getters, no trailing
// commas in object literals. The file stays 7-bit ASCII (texts as \u escapes), since the host
// reads a script without a byte order mark in the system's code page.
(function (thisObj) {
    var SECTION = "Settings_Tetrafix";
    var MENU_COMMAND = "Tetrafix: Track";

    // The plug-in's settings table. The tests compare it with the plug-in's own, so keep the
    // two in step. A stored value is clamped to [minimum, readMaximum]; one above maximum then
    // falls back to the default (a stored TargetShape of 2 is the boundary shape).
    var SETTINGS = [
        {key: "TargetShape", kind: "choice", defaultValue: 0, minimum: 0, maximum: 1, readMaximum: 2},
        {key: "AlphaThreshold", kind: "number", defaultValue: 16, minimum: 1, maximum: 255, readMaximum: 255},
        {key: "AnalyzeRange", kind: "choice", defaultValue: 0, minimum: 0, maximum: 2, readMaximum: 2},
        {key: "TrackingMode", kind: "choice", defaultValue: 0, minimum: 0, maximum: 1, readMaximum: 1},
        {key: "CreateCornerNulls", kind: "switch", defaultValue: 1, minimum: 0, maximum: 1, readMaximum: 1},
        {key: "PowerPinOrientation", kind: "number", defaultValue: 0, minimum: -90, maximum: 180, readMaximum: 180},
        {key: "SwapAB", kind: "switch", defaultValue: 0, minimum: 0, maximum: 1, readMaximum: 1},
        {key: "SubpixelCorners", kind: "switch", defaultValue: 0, minimum: 0, maximum: 1, readMaximum: 1},
        {key: "MarkSuspectFrames", kind: "switch", defaultValue: 1, minimum: 0, maximum: 1, readMaximum: 1}
    ];

    // The plug-in reads a value into 32 bytes with its terminating zero, and a language override
    // into 6. A longer text counts only up to there.
    var VALUE_LENGTH = 31;
    var OVERRIDE_LENGTH = 5;

    var TEXTS = {
        en: {
            title: "Tetrafix Settings",
            TargetShape: {
                label: "Target shape",
                items: ["Boundary (four straight sides)", "Row extent (convex hull)"],
                tip: "How the four corners are found: four straight sides fitted to the outline of the alpha, or the convex hull of each row's outermost pixels."
            },
            AlphaThreshold: {
                label: "Alpha threshold",
                tip: "A pixel belongs to the shape when its alpha is at least this (1 to 255)."
            },
            AnalyzeRange: {
                label: "Analysis range",
                items: ["Whole composition", "Work area", "Current frame"],
                tip: "The frames that are tracked. For the current frame alone, the values are set without keyframes."
            },
            TrackingMode: {
                label: "Tracking mode",
                items: ["By centroid", "By best rigid fit"],
                tip: "How each output corner is kept on the same physical corner from frame to frame."
            },
            CreateCornerNulls: {
                label: "Create corner nulls",
                tip: "Make the nulls Corner_UL, Corner_UR, Corner_LR and Corner_LL and key their positions."
            },
            PowerPinOrientation: {
                label: "Power Pin orientation",
                tip: "Turns which tracked corner goes to which CC Power Pin corner, in quarter turns (-90, 0, 90 or 180 degrees; values in between round toward 0)."
            },
            SwapAB: {
                label: "Swap layers A and B",
                tip: "With two layers selected, track the second and put the CC Power Pin on the first."
            },
            SubpixelCorners: {
                label: "Sub-pixel corners",
                tip: "Place each corner on the edge of the alpha itself, to a fraction of a pixel, instead of the pixel-level fit with its one-pixel outward margin. A frame whose edges cannot be measured keeps the pixel-level corners."
            },
            MarkSuspectFrames: {
                label: "Mark suspect frames",
                tip: "Put a red layer marker at each frame whose track deserves a look (a corner that may be off, another region taken, a dropped frame): on the nulls of the corners concerned, or on layer B when no nulls are made. Its comment says why."
            },
            track: {
                label: "Track",
                tip: "Saves these settings and runs Layer > Tetrafix: Track on the selected layers."
            },
            notInstalled: "The Tetrafix plug-in is not installed: After Effects has no command \"Tetrafix: Track\". Install Tetrafix.aex and restart After Effects.",
            noComp: "No active comp.",
            saveFailed: "Could not save the settings: "
        },
        ja: {
            title: "Tetrafix \u8A2D\u5B9A",
            TargetShape: {
                label: "\u30BF\u30FC\u30B2\u30C3\u30C8\u5F62\u72B6",
                items: ["\u5883\u754C (4 \u672C\u306E\u76F4\u7DDA)", "\u5404\u884C\u306E\u7BC4\u56F2 (\u51F8\u5305)"],
                tip: "\u56DB\u9685\u306E\u6C42\u3081\u65B9: \u30A2\u30EB\u30D5\u30A1\u306E\u8F2A\u90ED\u306B 4 \u672C\u306E\u76F4\u7DDA\u3092\u5F53\u3066\u306F\u3081\u308B\u304B\u3001\u5404\u884C\u306E\u4E21\u7AEF\u306E\u753B\u7D20\u306E\u51F8\u5305\u3092\u4F7F\u3044\u307E\u3059\u3002"
            },
            AlphaThreshold: {
                label: "\u30A2\u30EB\u30D5\u30A1\u3057\u304D\u3044\u5024",
                tip: "\u30A2\u30EB\u30D5\u30A1\u304C\u3053\u306E\u5024\u4EE5\u4E0A\u306E\u753B\u7D20\u3092\u5F62\u72B6\u306E\u4E00\u90E8\u3068\u307F\u306A\u3057\u307E\u3059 (1 \u304B\u3089 255)\u3002"
            },
            AnalyzeRange: {
                label: "\u89E3\u6790\u7BC4\u56F2",
                items: ["\u30B3\u30F3\u30DD\u30B8\u30B7\u30E7\u30F3\u5168\u4F53", "\u30EF\u30FC\u30AF\u30A8\u30EA\u30A2", "\u73FE\u5728\u306E\u30D5\u30EC\u30FC\u30E0"],
                tip: "\u30C8\u30E9\u30C3\u30AD\u30F3\u30B0\u3059\u308B\u30D5\u30EC\u30FC\u30E0\u3002\u73FE\u5728\u306E\u30D5\u30EC\u30FC\u30E0\u3060\u3051\u306E\u3068\u304D\u306F\u3001\u30AD\u30FC\u30D5\u30EC\u30FC\u30E0\u3092\u4F5C\u3089\u305A\u306B\u5024\u3092\u8A2D\u5B9A\u3057\u307E\u3059\u3002"
            },
            TrackingMode: {
                label: "\u30C8\u30E9\u30C3\u30AD\u30F3\u30B0\u30E2\u30FC\u30C9",
                items: ["\u91CD\u5FC3\u3067\u5BFE\u5FDC\u4ED8\u3051", "\u525B\u4F53\u306E\u5F53\u3066\u306F\u3081\u3067\u5BFE\u5FDC\u4ED8\u3051"],
                tip: "\u51FA\u529B\u306E\u5404\u30B3\u30FC\u30CA\u30FC\u3092\u30D5\u30EC\u30FC\u30E0\u9593\u3067\u540C\u3058\u7269\u7406\u7684\u306A\u89D2\u306B\u4FDD\u3064\u65B9\u6CD5\u3002"
            },
            CreateCornerNulls: {
                label: "\u30B3\u30FC\u30CA\u30FC\u306B\u30CC\u30EB\u3092\u4F5C\u6210",
                tip: "\u30CC\u30EB Corner_UL\u3001Corner_UR\u3001Corner_LR\u3001Corner_LL \u3092\u4F5C\u6210\u3057\u3001\u305D\u306E\u4F4D\u7F6E\u306B\u30AD\u30FC\u30D5\u30EC\u30FC\u30E0\u3092\u6253\u3061\u307E\u3059\u3002"
            },
            PowerPinOrientation: {
                label: "Power Pin \u306E\u5411\u304D",
                tip: "\u30C8\u30E9\u30C3\u30AD\u30F3\u30B0\u3057\u305F\u89D2\u3092 CC Power Pin \u306E\u3069\u306E\u89D2\u306B\u5272\u308A\u5F53\u3066\u308B\u304B\u3092 90 \u5EA6\u5358\u4F4D\u3067\u56DE\u3057\u307E\u3059 (-90\u30010\u300190\u3001180 \u5EA6\u3002\u9593\u306E\u5024\u306F 0 \u306E\u65B9\u5411\u306B\u5207\u308A\u6368\u3066)\u3002"
            },
            SwapAB: {
                label: "\u30EC\u30A4\u30E4\u30FC A \u3068 B \u3092\u5165\u308C\u66FF\u3048",
                tip: "2 \u679A\u306E\u30EC\u30A4\u30E4\u30FC\u3092\u9078\u629E\u3057\u305F\u3068\u304D\u30012 \u679A\u76EE\u3092\u30C8\u30E9\u30C3\u30AD\u30F3\u30B0\u3057\u30011 \u679A\u76EE\u306B CC Power Pin \u3092\u9069\u7528\u3057\u307E\u3059\u3002"
            },
            SubpixelCorners: {
                label: "\u30B5\u30D6\u30D4\u30AF\u30BB\u30EB\u7CBE\u5EA6\u306E\u30B3\u30FC\u30CA\u30FC",
                tip: "\u5404\u30B3\u30FC\u30CA\u30FC\u3092\u30011 \u753B\u7D20\u5916\u5074\u306B\u4F59\u767D\u3092\u53D6\u308B\u753B\u7D20\u5358\u4F4D\u306E\u5F53\u3066\u306F\u3081\u3067\u306F\u306A\u304F\u3001\u30A2\u30EB\u30D5\u30A1\u306E\u7E01\u305D\u306E\u3082\u306E\u306B 1 \u753B\u7D20\u672A\u6E80\u306E\u7CBE\u5EA6\u3067\u5408\u308F\u305B\u307E\u3059\u3002\u7E01\u3092\u6E2C\u308C\u306A\u3044\u30D5\u30EC\u30FC\u30E0\u306F\u753B\u7D20\u5358\u4F4D\u306E\u30B3\u30FC\u30CA\u30FC\u306E\u307E\u307E\u3067\u3059\u3002"
            },
            MarkSuspectFrames: {
                label: "\u7591\u308F\u3057\u3044\u30D5\u30EC\u30FC\u30E0\u306B\u30DE\u30FC\u30AB\u30FC\u3092\u4ED8\u3051\u308B",
                tip: "\u78BA\u8A8D\u304C\u5FC5\u8981\u306A\u30D5\u30EC\u30FC\u30E0 (\u305A\u308C\u3066\u3044\u308B\u53EF\u80FD\u6027\u306E\u3042\u308B\u30B3\u30FC\u30CA\u30FC\u3001\u5225\u306E\u9818\u57DF\u306E\u691C\u51FA\u3001\u629C\u3051\u305F\u30D5\u30EC\u30FC\u30E0\u306A\u3069) \u306B\u8D64\u3044\u30EC\u30A4\u30E4\u30FC\u30DE\u30FC\u30AB\u30FC\u3092\u4ED8\u3051\u307E\u3059\u3002\u8A72\u5F53\u3059\u308B\u30B3\u30FC\u30CA\u30FC\u306E\u30CC\u30EB\u306B\u3001\u30CC\u30EB\u3092\u4F5C\u6210\u3057\u306A\u3044\u3068\u304D\u306F\u30EC\u30A4\u30E4\u30FC B \u306B\u4ED8\u3051\u3001\u30B3\u30E1\u30F3\u30C8\u306B\u7406\u7531\u3092\u8A18\u3057\u307E\u3059\u3002"
            },
            track: {
                label: "\u30C8\u30E9\u30C3\u30AD\u30F3\u30B0",
                tip: "\u3053\u306E\u8A2D\u5B9A\u3092\u4FDD\u5B58\u3057\u3001\u9078\u629E\u3057\u305F\u30EC\u30A4\u30E4\u30FC\u3067\u30EC\u30A4\u30E4\u30FC > Tetrafix: Track \u3092\u5B9F\u884C\u3057\u307E\u3059\u3002"
            },
            notInstalled: "Tetrafix \u30D7\u30E9\u30B0\u30A4\u30F3\u304C\u30A4\u30F3\u30B9\u30C8\u30FC\u30EB\u3055\u308C\u3066\u3044\u307E\u305B\u3093 (After Effects \u306B\u30B3\u30DE\u30F3\u30C9\u300CTetrafix: Track\u300D\u304C\u3042\u308A\u307E\u305B\u3093)\u3002Tetrafix.aex \u3092\u30A4\u30F3\u30B9\u30C8\u30FC\u30EB\u3057\u3066 After Effects \u3092\u518D\u8D77\u52D5\u3057\u3066\u304F\u3060\u3055\u3044\u3002",
            noComp: "\u30A2\u30AF\u30C6\u30A3\u30D6\u306A\u30B3\u30F3\u30DD\u30B8\u30B7\u30E7\u30F3\u304C\u3042\u308A\u307E\u305B\u3093\u3002",
            saveFailed: "\u8A2D\u5B9A\u3092\u4FDD\u5B58\u3067\u304D\u307E\u305B\u3093\u3067\u3057\u305F: "
        }
    };

    var PREF_TYPE = PREFType.PREF_Type_MACHINE_SPECIFIC;

    // The stored text, or null when there is none or it cannot be read: the plug-in treats both
    // alike.
    function readPref(key) {
        try {
            if (!app.preferences.havePref(SECTION, key, PREF_TYPE)) return null;
            return String(app.preferences.getPrefAsString(SECTION, key, PREF_TYPE));
        } catch (e) {
            return null;
        }
    }

    // What a C string buffer of that many bytes holds of the text. Counting characters instead
    // of bytes changes nothing that matters: only ASCII can be a space, sign or digit, so the
    // two counts part only after the reading has stopped.
    function bufferText(text, length) {
        var end = text.indexOf("\u0000");
        if (end < 0 || end > length) end = length;
        return text.substring(0, end);
    }

    function isCSpace(c) {
        return c === " " || c === "\t" || c === "\n" || c === "\u000B" || c === "\f" || c === "\r";
    }

    // strtol's reading of base 10: leading white space, an optional sign, then digits up to the
    // first other character. Null when there is no digit.
    function parseLeadingInteger(text) {
        var i = 0;
        var negative = false;
        var value = 0;
        var digits = 0;
        while (i < text.length && isCSpace(text.charAt(i))) i++;
        if (i < text.length && (text.charAt(i) === "+" || text.charAt(i) === "-")) {
            negative = text.charAt(i) === "-";
            i++;
        }
        for (; i < text.length; i++) {
            var code = text.charCodeAt(i);
            if (code < 48 || code > 57) break;
            value = value * 10 + (code - 48);
            digits++;
        }
        if (digits === 0) return null;
        return negative ? -value : value;
    }

    function clampSetting(spec, value) {
        if (value < spec.minimum) value = spec.minimum;
        if (value > spec.readMaximum) value = spec.readMaximum;
        if (value > spec.maximum) value = spec.defaultValue;
        return value;
    }

    // The value the plug-in would take from this text; current when it holds no number.
    function interpret(spec, text, current) {
        var value = parseLeadingInteger(bufferText(text, VALUE_LENGTH));
        return value === null ? current : clampSetting(spec, value);
    }

    function readSettings() {
        var values = {};
        for (var i = 0; i < SETTINGS.length; i++) {
            var spec = SETTINGS[i];
            var text = readPref(spec.key);
            values[spec.key] = text === null ? spec.defaultValue : interpret(spec, text, spec.defaultValue);
        }
        return values;
    }

    function isJapaneseTag(tag) {
        var first = tag.charAt(0);
        var second = tag.charAt(1);
        return (first === "j" || first === "J") && (second === "a" || second === "A");
    }

    // The plug-in's rule: a non-empty "UILangOverride" decides alone; otherwise the host's
    // language does.
    function chooseLanguage() {
        var stored = readPref("UILangOverride");
        var override = stored === null ? "" : bufferText(stored, OVERRIDE_LENGTH);
        if (override !== "") return isJapaneseTag(override) ? "ja" : "en";
        var tag = "";
        if (typeof app.isoLanguage === "string") {
            tag = app.isoLanguage;
        } else if (typeof $ !== "undefined" && typeof $.locale === "string") {
            tag = $.locale;
        }
        return isJapaneseTag(tag) ? "ja" : "en";
    }

    var texts = TEXTS[chooseLanguage()];
    var values = readSettings();

    function saveSettings() {
        try {
            for (var i = 0; i < SETTINGS.length; i++) {
                var key = SETTINGS[i].key;
                app.preferences.savePrefAsString(SECTION, key, String(values[key]), PREF_TYPE);
            }
            app.preferences.saveToDisk();
            return true;
        } catch (e) {
            alert(texts.saveFailed + e, texts.title);
            return false;
        }
    }

    function runTrack() {
        if (!saveSettings()) return;
        var id = 0;
        try {
            id = app.findMenuCommandId(MENU_COMMAND);
        } catch (e) {
            id = 0;
        }
        if (typeof id !== "number" || !(id > 0)) {
            alert(texts.notInstalled, texts.title);
            return;
        }
        // The command is only enabled for a composition; say so rather than do nothing.
        if (!(app.project && app.project.activeItem instanceof CompItem)) {
            alert(texts.noComp, texts.title);
            return;
        }
        app.executeCommand(id);
    }

    function addRow(parent, spec) {
        var text = texts[spec.key];
        if (spec.kind === "switch") {
            var box = parent.add("checkbox", undefined, text.label, {name: spec.key});
            box.helpTip = text.tip;
            box.value = values[spec.key] !== 0;
            box.onClick = function () {
                values[spec.key] = this.value ? 1 : 0;
                saveSettings();
            };
            return;
        }
        var row = parent.add("group");
        row.orientation = "row";
        row.alignChildren = ["left", "center"];
        var label = row.add("statictext", undefined, text.label);
        label.helpTip = text.tip;
        label.characters = 16;
        if (spec.kind === "choice") {
            var list = row.add("dropdownlist", undefined, text.items, {name: spec.key});
            list.helpTip = text.tip;
            // Before onChange: setting the selection fires it.
            list.selection = values[spec.key];
            list.onChange = function () {
                if (this.selection === null) {
                    this.selection = values[spec.key];
                    return;
                }
                if (this.selection.index === values[spec.key]) return;
                values[spec.key] = this.selection.index;
                saveSettings();
            };
        } else {
            var field = row.add("edittext", undefined, String(values[spec.key]), {name: spec.key});
            field.helpTip = text.tip;
            field.characters = 5;
            field.onChange = function () {
                values[spec.key] = interpret(spec, this.text, values[spec.key]);
                this.text = String(values[spec.key]);
                saveSettings();
            };
        }
    }

    var ui = thisObj instanceof Panel
        ? thisObj
        : new Window("palette", texts.title, undefined, {resizeable: true});
    ui.orientation = "column";
    ui.alignChildren = ["fill", "top"];
    for (var i = 0; i < SETTINGS.length; i++) addRow(ui, SETTINGS[i]);
    var track = ui.add("button", undefined, texts.track.label, {name: "Track"});
    track.helpTip = texts.track.tip;
    track.onClick = runTrack;

    ui.onResizing = ui.onResize = function () {
        this.layout.resize();
    };
    ui.layout.layout(true);
    if (ui instanceof Window) {
        ui.center();
        ui.show();
    }
}(this));
