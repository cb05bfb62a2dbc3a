/*
 * Holds every user-facing text in two constant tables, one indexed by message id and one by marker
 * kind, each row an English and a Japanese UTF-8 string, and picks the language per call or from
 * the process-wide language that SetUiLanguage stores. Each marker row carries a string naming the
 * printf arguments its text takes, and a static_assert walks the table at compile time, rejecting
 * any text whose conversions differ from that string. At run time each FormatMarkerText overload
 * names its own argument string, and MarkerFormat hands the text to FormatBounded only when it
 * matches the row's. Messages with numbers go through FormatMessageLongs, which scans the text for
 * %ld before formatting.
 */
#include "core/text/message_table.h"

#include "core/text/text_format.h"

namespace tfx {

namespace {

// u8 literals keep the bytes UTF-8 whatever the compiler's execution character set.
// An empty Japanese entry stands for the English one.
struct MessageEntry {
    // The fallback text, read whenever the language is not Japanese or the Japanese text is empty.
    const char8_t* english;
    // Must not be null: the getters test emptiness by reading its first byte.
    const char8_t* japanese;
};

// clang-format off
constexpr MessageEntry kMessages[kMessageCount] = {
    // 0 is the text of an id outside the table: empty, so that showing it does nothing.
    /* 0 */ {u8"",
            u8""},
    /* 1 */ {u8"Tetrafix: Track",
            u8""},
    /* 2 */ {u8"No active comp.",
            u8"アクティブなコンポジションがありません。"},
    /* 3 */ {u8"Select one layer (layer A) to track.",
            u8"解析するレイヤー (レイヤー A) を 1 枚選択してください。"},
    /* 4 */ {u8"Active item is not a composition.",
            u8"アクティブな項目がコンポジションではありません。"},
    /* 5 */ {u8"Frame render failed.",
            u8"フレームのレンダリングに失敗しました。"},
    /* 6 */ {u8"No foreground (alpha) pixels found for the given threshold.",
            u8"指定したしきい値では前景 (アルファ) の画素が見つかりませんでした。"},
    /* 7 */ {u8"Could not find four corners in layer A's alpha. Try a different Alpha Threshold, or switch Target Shape.",
            u8"レイヤー A のアルファから四隅を検出できませんでした。アルファしきい値を変えるか、ターゲット形状を切り替えてください。"},
    /* 8 */ {u8"Could not register menu command.",
            u8"メニューコマンドを登録できませんでした。"},
    /* 9 */ {u8"Could not find the 'CC Power Pin' effect. Is it installed?",
            u8"「CC Power Pin」エフェクトが見つかりません。インストールされているか確認してください。"},
    /* 10 */ {u8"CC Power Pin was applied but its 4 corner params could not be resolved. Removed the effect.",
            u8"CC Power Pin を適用しましたが、4 つのコーナーパラメータを解決できませんでした。エフェクトは削除しました。"},
    /* 11 */ {u8"Nothing to output: Corner Nulls are disabled and no second layer (B) is selected for CC Power Pin.",
            u8"出力先がありません: 「コーナーにヌルを作成」が off で、CC Power Pin を適用する 2 枚目のレイヤー (B) も選択されていません。"},
    /* 12 */ {u8"Tracking complete.",
            u8"トラッキングが完了しました。"},
    /* 13 */ {u8"Canceled.",
            u8"キャンセルしました。"},
    /* 14 */ {u8"CC Power Pin applied to layer B.",
            u8"レイヤー B に CC Power Pin を適用しました。"},
    /* 15 */ {u8"Some keyframes could not be written; the tracked result may be incomplete.",
            u8"一部のキーフレームを書き込めませんでした。トラッキング結果が不完全な可能性があります。"},
    /* 16 */ {u8"Some frames returned an empty render and were skipped.",
            u8"一部のフレームはレンダリング結果が空だったためスキップしました。"},
    /* 17 */ {u8"Layer A has no detectable range. Check the state of the selected layer.",
            u8"レイヤー A に解析できる範囲がありません。選択したレイヤーの状態を確認してください。"},
    /* 18 */ {u8"Some frames were skipped because a layer's transform could not be resolved (for example layer B scaled to 0%).",
            u8"レイヤーのトランスフォームを解決できなかったため、一部のフレームをスキップしました (例: レイヤー B のスケールが 0%)。"},
    /* 19 */ {u8"Out of memory while analyzing. Try a smaller composition, a shorter frame range, or close other projects.",
            u8"解析中にメモリが不足しました。コンポジションを小さくする、フレーム範囲を短くする、他のプロジェクトを閉じる、のいずれかをお試しください。"},
    /* 20 */ {u8"The frame is too large for corner detection.",
            u8"フレームが大きすぎるため四隅を検出できません。"},
    /* 21 */ {u8"Layer A rendered nothing to analyze -- the frame was empty or zero-sized. A layer scaled to 0%, with no source, or entirely outside the comp has nothing to detect.",
            u8"レイヤー A のレンダリング結果が空でした (フレームが空、またはサイズが 0)。スケール 0%、ソース無し、コンポジションの外に完全に出ているレイヤーには検出対象がありません。"},
    /* 22 */ {u8"An internal error stopped the analysis.",
            u8"内部エラーにより解析を中止しました。"},
    /* 23 */ {u8"Tracking finished with warnings:",
            u8"トラッキングは完了しましたが、警告があります:"},
    /* 24 */ {u8"Canceled at frame %ld of %ld; the remaining frames were not written.",
            u8"%ld / %ld フレーム目でキャンセルしました。残りのフレームは書き込まれていません。"},
    /* 25 */ {u8"Some markers of suspect frames could not be placed; the keyframes are not affected.",
            u8"疑わしいフレームを示すマーカーの一部を配置できませんでした。キーフレームには影響ありません。"},
    // 26 to 28 and 37 to 39 are kept empty: every id keeps its number, and none of these has a
    // text yet.
    /* 26 */ {u8"",
            u8""},
    /* 27 */ {u8"",
            u8""},
    /* 28 */ {u8"",
            u8""},
    /* 29 */ {u8"Tetrafix",
            u8"Tetrafix"},
    /* 30 */ {u8"Analyzing Alpha Corners...",
            u8"アルファの四隅を解析中..."},
    /* 31 */ {u8"Tetrafix: Analyzing...",
            u8"Tetrafix: 解析中..."},
    /* 32 */ {u8"Frame %ld / %ld",
            u8"フレーム %ld / %ld"},
    /* 33 */ {u8"Frame %ld",
            u8"フレーム %ld"},
    /* 34 */ {u8"Canceling...",
            u8"キャンセル中..."},
    /* 35 */ {u8"Cancel",
            u8"キャンセル"},
    /* 36 */ {u8"Tetrafix",
            u8"Tetrafix"},
    /* 37 */ {u8"",
            u8""},
    /* 38 */ {u8"",
            u8""},
    /* 39 */ {u8"",
            u8""},
};
// clang-format on

// Arguments by kind of text: 's' a text, 'f' a double.
struct MarkerEntry {
    // One letter per conversion, in the order the text uses them; empty for a text taken verbatim.
    // It is compared with ConversionsOf's result at compile time and with each overload's own
    // string at run time.
    const char* arguments;
    const char8_t* english;
    // An empty text here falls back to English and is skipped by the compile-time check.
    const char8_t* japanese;
};

// The table length follows the enum's kCount, and GetMarkerTextIn indexes by the enum's value, so
// the rows must stay in the enum's order.
constexpr int kMarkerTextCount = static_cast<int>(MarkerText::kCount);

// clang-format off
constexpr MarkerEntry kMarkerTexts[kMarkerTextCount] = {
    /* kBorder */ {"s",
        u8"Tetrafix: %s at the frame's border: the shape may be leaving the frame",
        u8"Tetrafix: %s がフレームの端にあります。形がフレームの外に出かけている可能性があります"},
    /* kJump */ {"f",
        u8"Tetrafix: the track may have jumped: a corner moved %.1f px since the last good frame (another region taken, or corners swapped?)",
        u8"Tetrafix: トラックが跳んだ可能性があります。直前の正常なフレームからコーナーが %.1f px 動きました (別の領域を捉えたか、コーナーが入れ替わった可能性があります)"},
    /* kDegenerate */ {"",
        u8"Tetrafix: the quadrilateral has (nearly) no area, crossing sides, or is too thin for its corners to be told apart",
        u8"Tetrafix: 四角形の面積がほぼ 0 か、辺が交差しているか、細すぎてコーナーを区別できません"},
    /* kSecondRegion */ {"f",
        u8"Tetrafix: a second foreground region, %.0f%% the size of the tracked one: the corners may be on the wrong one",
        u8"Tetrafix: 追跡中の領域の %.0f%% の大きさの別の前景領域があります。コーナーが別の領域に付いている可能性があります"},
    /* kEmpty */ {"",
        u8"Tetrafix: no foreground in this frame between tracked frames (a dropped render?); it has no keys",
        u8"Tetrafix: 追跡できたフレームの間で、このフレームには前景がありません (レンダリングの欠落?)。キーはありません"},
    /* kOutline */ {"f",
        u8"Tetrafix: the alpha's outline strays up to %.1f px from the fitted sides (not four straight sides?)",
        u8"Tetrafix: アルファの輪郭が当てはめた辺から最大 %.1f px 離れています (4 本の直線の辺ではない?)"},
    /* kUncertain */ {"sfs",
        u8"Tetrafix: %s may be %.1f px off (%s)",
        u8"Tetrafix: %s は %.1f px ずれている可能性があります (%s)"},
    /* kEdgeScatter */ {"",
        u8"the edge points of its sides scatter",
        u8"辺のエッジ点がばらついています"},
    /* kPartialSide */ {"f",
        u8"a side measured over %.0f%% of its length",
        u8"辺の長さの %.0f%% しか測れていません"},
    /* kExtrapolated */ {"f",
        u8"extrapolated %.1f px beyond what its sides show",
        u8"辺の見えている範囲から %.1f px 外挿しました"},
    /* kBlur */ {"f",
        u8"a blurred edge %.1f px wide",
        u8"縁が幅 %.1f px にわたってぼけています"},
    /* kPixelLevel */ {"f",
        u8"pixel-level corner; the edge's blur reaches %.1f px",
        u8"画素単位のコーナーです。縁のぼけが %.1f px に及びます"},
    /* kCorner */ {"s",
        u8"corner %s",
        u8"コーナー %s"},
    /* kCorners */ {"s",
        u8"corners %s",
        u8"コーナー %s"},
    /* kSomeCorner */ {"",
        u8"a corner",
        u8"いずれかのコーナー"},
};
// clang-format on

// The conversions of a text as its arguments ('s', 'f'), in order; false for any other
// conversion than %s, %f with an optional precision, and %%.
constexpr bool ConversionsOf(const char8_t* text, char* out, int capacity) {
    // Worked example: "Tetrafix: %s may be %.1f px off (%s)" yields "sfs"; "%.0f%% the size"
    // yields "f", with the %% skipped.
    int count = 0;
    for (const char8_t* p = text; *p != u8'\0'; ++p) {
        if (*p != u8'%') continue;
        // Step past the % onto the conversion letter or the precision; a trailing % lands on the
        // terminator, which then fails the letter test below.
        ++p;
        if (*p == u8'%') continue;
        // A precision such as %.1f: skip its digits, after which only f may follow, so %.3s is
        // refused.
        if (*p == u8'.') {
            ++p;
            while (*p >= u8'0' && *p <= u8'9') ++p;
            if (*p != u8'f') return false;
        }
        if (*p != u8's' && *p != u8'f') return false;
        // Keeps one slot for the terminator: with capacity 8, at most seven letters are recorded.
        if (count + 1 >= capacity) return false;
        out[count++] = static_cast<char>(*p);
    }
    out[count] = '\0';
    return true;
}

// Exact equality of two NUL-terminated strings, written so that it can run in constant
// expressions.
constexpr bool SameText(const char* a, const char* b) {
    while (*a != '\0' && *a == *b) {
        ++a;
        ++b;
    }
    // Equal only when both strings end together: "s" against "sf" stops at the end of a and
    // compares the terminator with 'f'.
    return *a == *b;
}

constexpr bool HasPercent(const char8_t* text) {
    for (const char8_t* p = text; *p != u8'\0'; ++p) {
        if (*p == u8'%') return true;
    }
    return false;
}

// A text without arguments is used as it stands, so it holds no % at all.
constexpr bool TakesItsArguments(const MarkerEntry& entry, const char8_t* text) {
    if (entry.arguments[0] == '\0') return !HasPercent(text);
    // Eight bytes hold up to seven letters, more than the longest argument string, "sfs"; a text
    // with more conversions fails ConversionsOf and so fails the check.
    char found[8] = {};
    return ConversionsOf(text, found, 8) && SameText(found, entry.arguments);
}

constexpr bool MarkerTextsTakeTheirArguments() {
    // Both languages are checked, so a translation that drops or reorders a conversion stops the
    // build.
    for (const MarkerEntry& entry : kMarkerTexts) {
        if (!TakesItsArguments(entry, entry.english)) return false;
        // An empty Japanese text is never formatted, because the getters fall back to English, so
        // it is left unchecked.
        if (entry.japanese[0] != u8'\0' && !TakesItsArguments(entry, entry.japanese)) return false;
    }
    return true;
}
// Evaluated at compile time, so a mismatched text is a build error rather than a run-time format
// mismatch.
static_assert(MarkerTextsTakeTheirArguments(),
              "a marker text takes other arguments than its kind of text names");

// Shared by every caller in the process; SetUiLanguage stores only 0 or 1 here, and GetUiLanguage
// normalises again on read.
int uiLanguage = kLanguageEnglish;

// char8_t and char have the same size and representation, so the UTF-8 bytes reach char-based
// functions such as printf unchanged.
const char* AsText(const char8_t* text) {
    return reinterpret_cast<const char*>(text);
}

// True when every conversion in text is %ld (at most two) or %%.
bool TakesOnlyLongs(const char* text) {
    int longs = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p != '%') continue;
        // %% is consumed as a pair, so its second sign is not taken for the start of a conversion.
        if (p[1] == '%') {
            ++p;
        } else if (p[1] == 'l' && p[2] == 'd') {
            ++longs;
            p += 2;
        } else {
            // Any other conversion rejects the whole text, including a % at the very end, whose
            // next byte is the terminator.
            return false;
        }
    }
    // At most two, because FormatMessageLongs passes exactly two numbers. "Canceled at frame %ld
    // of %ld" and its Japanese text both count 2; "Frame %ld" counts 1.
    return longs <= 2;
}

}  // namespace

// An id outside [0, kMessageCount) reads as kMsgNone, whose texts are both empty, so the result is
// never null. Any language other than Japanese, including an unknown value, takes English.
const char* GetMessageTextIn(int language, MessageId id) {
    if (id < 0 || id >= kMessageCount) id = kMsgNone;
    const MessageEntry& entry = kMessages[id];
    // An empty Japanese entry such as id 1 falls through to English; for ids 26 to 28 and 37 to 39
    // both texts are empty, so the result is "".
    if (language == kLanguageJapanese && entry.japanese[0] != u8'\0') return AsText(entry.japanese);
    return AsText(entry.english);
}

// The language is read on every call, so texts follow the latest SetUiLanguage.
const char* GetMessageText(MessageId id) {
    return GetMessageTextIn(GetUiLanguage(), id);
}

void SetUiLanguage(int language) {
    // Normalised on write: 2 or -1, for example, stores English.
    uiLanguage = language == kLanguageJapanese ? kLanguageJapanese : kLanguageEnglish;
}

int GetUiLanguage() {
    return uiLanguage == kLanguageJapanese ? kLanguageJapanese : kLanguageEnglish;
}

// Unlike messages, an out-of-range marker id gives a literal "", because no marker row is reserved
// for "none".
const char* GetMarkerTextIn(int language, MarkerText id) {
    const int index = static_cast<int>(id);
    if (index < 0 || index >= kMarkerTextCount) return "";
    const MarkerEntry& entry = kMarkerTexts[index];
    if (language == kLanguageJapanese && entry.japanese[0] != u8'\0') return AsText(entry.japanese);
    return AsText(entry.english);
}

namespace {

// The text, when it takes exactly these arguments; else the buffer is emptied.
const char* MarkerFormat(char* buffer, size_t size, int language, MarkerText id,
                         const char* arguments) {
    // The text is chosen only when the overload's argument string equals the row's exactly;
    // calling the double overload for kBorder ("s"), for example, fails. This run-time check
    // complements the static_assert, which ties each text only to its own row's string.
    const int index = static_cast<int>(id);
    if (index >= 0 && index < kMarkerTextCount &&
        SameText(kMarkerTexts[index].arguments, arguments)) {
        return GetMarkerTextIn(language, id);
    }
    // The buffer is emptied only when it exists and has room, so a null buffer or zero size still
    // returns nullptr without any write; callers turn nullptr into -1.
    if (buffer != nullptr && size > 0) buffer[0] = '\0';
    return nullptr;
}

}  // namespace

int FormatMarkerText(char* buffer, size_t size, int language, MarkerText id) {
    // The text goes in as a %s argument, so its bytes reach the buffer unchanged.
    const char* format = MarkerFormat(buffer, size, language, id, "");
    // Taken as it stands: a text without arguments holds no conversion, not even %%.
    return format != nullptr ? FormatBounded(buffer, size, "%s", format) : -1;
}

int FormatMarkerText(char* buffer, size_t size, int language, MarkerText id, const char* text) {
    const char* format = MarkerFormat(buffer, size, language, id, "s");
    // A null text is formatted as "" rather than handed to %s.
    return format != nullptr ? FormatBounded(buffer, size, format, text != nullptr ? text : "")
                             : -1;
}

int FormatMarkerText(char* buffer, size_t size, int language, MarkerText id, double figure) {
    const char* format = MarkerFormat(buffer, size, language, id, "f");
    // Also returns -1 when FormatBounded truncates; the buffer then holds the cut, terminated
    // text.
    return format != nullptr ? FormatBounded(buffer, size, format, figure) : -1;
}

int FormatMarkerText(char* buffer, size_t size, int language, MarkerText id, const char* corners,
                     double figure, const char* why) {
    // In the table, only kUncertain has the "sfs" shape, so any other id returns -1.
    const char* format = MarkerFormat(buffer, size, language, id, "sfs");
    return format != nullptr
               ? FormatBounded(buffer, size, format, corners != nullptr ? corners : "", figure,
                               why != nullptr ? why : "")
               : -1;
}

// Formats in the current language with both numbers widened to long to match %ld; a text with
// fewer than two %ld leaves the extra arguments unread, which printf permits. kMsgCanceledAtFrame
// with 12 and 240 gives "Canceled at frame 12 of 240; the remaining frames were not written."
int FormatMessageLongs(char* buffer, size_t size, MessageId id, int32_t first, int32_t second) {
    const char* text = GetMessageText(id);
    // A text that fails TakesOnlyLongs is copied through "%s", so its conversions are printed
    // literally and never read the numbers.
    if (!TakesOnlyLongs(text)) return FormatBounded(buffer, size, "%s", text);
    return FormatBounded(buffer, size, text, static_cast<long>(first), static_cast<long>(second));
}

}  // namespace tfx
