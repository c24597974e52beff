/*
 * Parses the matrix command's arguments with getopt_long into a TMatrixCommandLine, turns its item
 * ranges into zero-based item indices and supplies the help text. Parse scans copies of the
 * arguments. Malformed usage throws EUsageError at once: a missing value, an unknown or ambiguous
 * option, the wrong number of inputs or conflicting options. Bad option values are collected
 * instead, and the first is thrown as std::runtime_error only after the usage checks pass.
 * ItemIndices checks ranges against the file's item count, which Parse cannot know.
 */
#include "TMatrixCommandLine.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string_view>

namespace {

// Options without a short form.
enum : int {
    // Starting at 0x100 keeps these codes above every char value, so they cannot clash with option
    // letters. OptionAsTyped relies on this to tell them apart.
    kEncodingOption = 0x100,
    kOutputEncodingOption,
    kGroupsOption,
    kLinkageOption,
    kArithmeticOption,
};

// getopt_long needs the table to end with an all-null entry. The entry names are also searched by
// prefix to rebuild what the user typed and to list the options an abbreviation could mean.
const option LongOptions[] = {
    {"measure", required_argument, nullptr, 'm'},
    {"items", required_argument, nullptr, 'i'},
    {"decimals", required_argument, nullptr, 'd'},
    {"output", required_argument, nullptr, 'o'},
    {"threads", required_argument, nullptr, 'j'},
    {"strict", no_argument, nullptr, 's'},
    {"missing", required_argument, nullptr, 'M'},
    {"min-items", required_argument, nullptr, 'N'},
    {"scale", required_argument, nullptr, 'S'},
    {"arithmetic", required_argument, nullptr, kArithmeticOption},
    {"encoding", required_argument, nullptr, kEncodingOption},
    {"output-encoding", required_argument, nullptr, kOutputEncodingOption},
    {"top", required_argument, nullptr, 't'},
    {"groups", required_argument, nullptr, kGroupsOption},
    {"linkage", required_argument, nullptr, kLinkageOption},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Decimal digits only: no sign, no blanks, nothing after the number.
template<typename Int>
std::optional<Int> ParseNumber(std::string_view text)
{
    Int value{};
    // from_chars accepts a leading minus for signed types, so the first character must be a digit;
    // "-3", "+3" and " 3" are refused.
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for Int gives result_out_of_range, and trailing text such as "3x" leaves
    // end short of the text's end. Both are refused.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::optional<TLinkage> LinkageFromName(std::string_view name)
{
    if (name == "average")
        return TLinkage::Average;
    if (name == "complete")
        return TLinkage::Complete;
    if (name == "single")
        return TLinkage::Single;
    if (name == "ward")
        return TLinkage::Ward;
    return std::nullopt;
}

std::optional<TEncodingChoice> EncodingFromName(std::string_view name)
{
    if (name == "auto")
        return TEncodingChoice::Auto;
    if (name == "cp932")
        return TEncodingChoice::Cp932;
    if (name == "utf-8")
        return TEncodingChoice::Utf8;
    if (name == "utf-16")
        return TEncodingChoice::Utf16;
    return std::nullopt;
}

// "1,3-5": item numbers and ranges, each 1 or more, ranges not backwards.
std::vector<std::pair<std::uint32_t, std::uint32_t>> ParseItems(std::string_view list)
{
    const std::runtime_error malformed("項目リスト '" + std::string(list) +
                                       "' が不正です (1,3-5 のように 1 以上の番号と範囲で指定してください)");
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ranges;
    std::size_t start = 0;
    while (true) {
        // find gives npos after the last comma; min clamps it to the size, so the last entry runs
        // to the end. For "1,3-5", the entries are "1" and "3-5".
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string_view entry = list.substr(start, comma - start);
        const std::size_t dash = entry.find('-');
        // Without a dash, substr(0, npos) is the whole entry and last equals first, so "4" gives
        // (4,4). "3-5" gives (3,5), while an empty entry, "0", "5-3" or "3-" fails.
        const auto first = ParseNumber<std::uint32_t>(entry.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : ParseNumber<std::uint32_t>(entry.substr(dash + 1));
        if (!first || !last || *first == 0 || *last < *first)
            throw malformed;
        ranges.emplace_back(*first, *last);
        if (comma == list.size())
            break;
        start = comma + 1;
    }
    return ranges;
}

// The option the scan stopped at, as the user typed it: "--out" for an
// abbreviated --output, "-d" for a short one (also inside a cluster like -xd).
std::string OptionAsTyped(char** argv, int argc, int shortOption)
{
    // optind - 1 is taken as the token getopt_long last consumed. It is used only if it starts
    // with "--".
    const int index = optind - 1;
    if (index >= 1 && index < argc) {
        const std::string_view token = argv[index];
        const std::string_view name = token.substr(0, token.find('='));
        if (name.size() > 2 && name.substr(0, 2) == "--") {
            for (const option& o : LongOptions) {
                // "--out" matches every entry whose name starts with "out". When a code is known,
                // the entry must also carry it, so the typed abbreviation is returned only for
                // that option.
                if (o.name && std::string_view(o.name).substr(0, name.size() - 2) == name.substr(2) &&
                    (shortOption == 0 || o.val == shortOption))
                    return std::string(name);
            }
            // With code 0, getopt_long failed on the long name itself, and the name is returned as
            // typed even when no entry matches.
            if (shortOption == 0)
                return std::string(name);
        }
    }
    for (const option& o : LongOptions) {
        // Codes above 0xFF are the long-only enum values, which have no letter, so the full long
        // name is given instead.
        if (o.name && o.val == shortOption && shortOption > 0xFF)
            return "--" + std::string(o.name);
    }
    // Otherwise the code is a letter; for example, 'd' gives "-d".
    return std::string("-") + static_cast<char>(shortOption);
}

// The long options that `typed` ("--out") abbreviates, when it abbreviates
// more than one: "--output, --output-encoding".
std::string LongOptionsStartingWith(std::string_view typed)
{
    // Only a "--" token with something after it can abbreviate a long option.
    if (typed.size() <= 2 || typed.substr(0, 2) != "--")
        return {};
    std::string list;
    int count = 0;
    for (const option& o : LongOptions) {
        if (o.name && std::string_view(o.name).substr(0, typed.size() - 2) == typed.substr(2)) {
            list += (count++ == 0 ? "--" : ", --") + std::string(o.name);
        }
    }
    // A single match is not ambiguous, so the caller gets an empty string and falls through to the
    // unknown-option message.
    return count > 1 ? list : std::string();
}

}  // namespace

TMatrixCommandLine TMatrixCommandLine::Parse(const std::vector<std::string>& args)
{
    // getopt_long reorders its argument array, so it works on copies.
    std::vector<std::string> copies(args);
    // getopt_long takes argv[0] as the program name and never parses it, so an empty list gets a
    // placeholder first.
    if (copies.empty())
        copies.emplace_back("tavrin-matrix");
    std::vector<char*> argv;
    for (std::string& arg : copies)
        argv.push_back(arg.data());
    // getopt_long expects argv[argc] to be null.
    argv.push_back(nullptr);
    const int argc = static_cast<int>(copies.size());

    TMatrixCommandLine result;
    std::vector<std::string> errors;  // value errors, reported after the usage checks
    // Under glibc, optind 0 makes getopt reinitialise fully, so a second Parse starts over rather
    // than resuming the last scan. opterr 0 silences getopt's own messages, since the errors are
    // raised below.
    optind = 0;  // a fresh scan
    opterr = 0;
    int option;
    // The leading ':' makes a missing value return ':' rather than '?', which splits the two error
    // cases below. Letters absent from this string (s, t, M, N, S, V) can only come from their
    // long names.
    while ((option = getopt_long(argc, argv.data(), ":m:i:d:o:j:h", LongOptions, nullptr)) != -1) {
        // optarg is null for options without a value, so value is empty for them.
        const std::string value = optarg ? optarg : "";
        switch (option) {
        case 'm':
            if (const std::optional<TMeasure> measure = MeasureFromName(value))
                result.Options.Measure = *measure;
            else
                errors.push_back("測定方法 '" + value + "' は value か tendency で指定してください");
            break;
        case 'i':
            try {
                // ParseItems throws on a bad list; the message is kept so that usage errors found
                // later take precedence. A later -i replaces an earlier one.
                result.ItemRanges = ParseItems(value);
            } catch (const std::runtime_error& e) {
                errors.push_back(e.what());
            }
            break;
        case 'd': {
            const auto decimals = ParseNumber<int>(value);
            // ParseNumber already refuses signs, so the accepted range is 0 to 10.
            if (decimals && *decimals <= 10)
                result.Decimals = *decimals;
            else
                errors.push_back("小数桁数 '" + value + "' は 0 から 10 の整数で指定してください");
            break;
        }
        case 'o':
            result.Output = value;
            result.HasOutput = true;
            break;
        case 'j': {
            const auto threads = ParseNumber<unsigned>(value);
            // 0 threads is refused, so Threads is always at least 1 when given.
            if (threads && *threads > 0)
                result.Threads = *threads;
            else
                errors.push_back("スレッド数 '" + value + "' は 1 以上の整数で指定してください");
            break;
        }
        case 'M':
            if (const std::optional<TMissingRule> rule = MissingRuleFromName(value))
                result.Options.Missing = *rule;
            else
                errors.push_back("空欄の扱い '" + value + "' は zero か pairwise で指定してください");
            break;
        case 'N': {
            const auto minItems = ParseNumber<std::uint32_t>(value);
            if (minItems && *minItems > 0)
                result.Options.MinItems = *minItems;
            else
                errors.push_back("共通項目の最少数 '" + value + "' は 1 以上の整数で指定してください");
            break;
        }
        case 'S':
            if (const std::optional<TItemScaling> scaling = ScalingFromName(value))
                result.Options.Scaling = *scaling;
            else
                errors.push_back("項目の標準化 '" + value + "' は none、z、range のどれかで指定してください");
            break;
        case kArithmeticOption:
            if (const std::optional<TArithmetic> arithmetic = ArithmeticFromName(value))
                result.Options.Arithmetic = *arithmetic;
            else
                errors.push_back("計算精度 '" + value + "' は extended か exact で指定してください");
            break;
        case 'h':
            result.Help = true;
            break;
        case 'V':
            result.Version = true;
            break;
        case 't': {  // --top only: there is no -t
            const auto top = ParseNumber<std::size_t>(value);
            if (top && *top > 0)
                result.Top = *top;
            else
                errors.push_back("上位の人数 '" + value + "' は 1 以上の整数で指定してください");
            break;
        }
        case 's':  // --strict only: there is no -s
            result.Strict = true;
            break;
        case kEncodingOption:
            if (const std::optional<TEncodingChoice> encoding = EncodingFromName(value))
                result.Encoding = *encoding;
            else
                errors.push_back("文字コード '" + value + "' は auto、cp932、utf-8、utf-16 のどれかで指定してください");
            break;
        case kOutputEncodingOption:
            if (value == "cp932")
                result.OutputEncoding = TResultEncoding::Cp932;
            else if (value == "utf-8")
                result.OutputEncoding = TResultEncoding::Utf8;
            else
                errors.push_back("出力の文字コード '" + value + "' は cp932 か utf-8 で指定してください");
            break;
        case kGroupsOption:
            // The last --groups wins: auto clears Groups to 0, and a number clears GroupsAuto.
            if (value == "auto") {
                result.GroupsAuto = true;
                result.Groups = 0;
            } else if (const auto groups = ParseNumber<std::int32_t>(value); groups && *groups > 0) {
                result.Groups = *groups;
                result.GroupsAuto = false;
            } else {
                errors.push_back("グループ数 '" + value + "' は 1 以上の整数か auto で指定してください");
            }
            // HasGroups is set even for a bad value, so the --top and --linkage conflicts below
            // are still checked.
            result.HasGroups = true;
            break;
        case kLinkageOption:
            if (const std::optional<TLinkage> linkage = LinkageFromName(value))
                result.Linkage = *linkage;
            else
                errors.push_back("連結法 '" + value +
                                 "' は average、complete、single、ward のどれかで指定してください");
            // As with --groups, a bad value still counts as given for the usage check.
            result.HasLinkage = true;
            break;
        case ':':
            // Reached through the leading ':' of the option string, for an option given without
            // its required value.
            throw EUsageError("オプション '" + OptionAsTyped(argv.data(), argc, optopt) + "' には値が必要です");
        default: {
            const std::string typed = OptionAsTyped(argv.data(), argc, optopt);
            // A known code with a long token means a value was given to an option that takes none.
            // An unknown letter types as "-x", only two characters long, and falls through.
            if (optopt != 0 && typed.size() > 2)  // --help=x
                throw EUsageError("オプション '" + typed + "' は値をとりません");
            // An abbreviation that fits several long names is ambiguous rather than unknown.
            if (const std::string candidates = LongOptionsStartingWith(typed); !candidates.empty())
                throw EUsageError("オプション '" + typed + "' はあいまいです (" + candidates + ")");
            throw EUsageError("不明なオプション '" + typed + "' です");
        }
        }
    }
    // Help and version end the parse before the input checks, so "--help" alone succeeds and value
    // errors go untold.
    if (result.Help || result.Version)
        return result;

    // getopt_long moves non-options to the end, so argv[optind] up to argc are the operands. A
    // lone "-" stays an operand, meaning standard input.
    const int inputs = argc - optind;
    if (inputs == 0)
        throw EUsageError("入力ファイルが指定されていません");
    if (inputs > 1)
        throw EUsageError("入力ファイルは一つだけ指定してください ('" + std::string(argv[optind]) + "' と '" +
                          std::string(argv[optind + 1]) + "')");
    result.Input = argv[optind];
    // Top is stored only when above 0, so a positive Top means --top was given.
    if (result.HasGroups && result.Top > 0)
        throw EUsageError("--groups と --top は一緒に指定できません (どちらも行列の代わりに出力します)");
    if (result.HasLinkage && !result.HasGroups)
        throw EUsageError("--linkage は --groups と一緒に指定してください");
    // Value errors come only after every usage check passes, and only the first one is told.
    if (!errors.empty())
        throw std::runtime_error(errors.front());
    return result;
}

std::vector<std::int32_t> TMatrixCommandLine::ItemIndices(std::uint32_t itemCount) const
{
    std::vector<std::int32_t> indices;
    // Without --items, every item is used: indices 0 to itemCount - 1.
    if (ItemRanges.empty()) {
        for (std::uint32_t k = 0; k < itemCount; ++k)
            indices.push_back(static_cast<std::int32_t>(k));
        return indices;
    }
    for (const auto& [first, last] : ItemRanges) {
        // ParseItems ensures first <= last, so checking last covers the whole range. With 6 items,
        // "4-9" fails and the message names the range 4-9.
        if (last > itemCount)
            throw std::runtime_error("項目番号 " + std::to_string(first) +
                                     (first == last ? "" : "-" + std::to_string(last)) +
                                     " は範囲外です (このファイルの項目は 1 から " + std::to_string(itemCount) + ")");
        for (std::uint32_t k = first; k <= last; ++k)
            indices.push_back(static_cast<std::int32_t>(k - 1));
    }
    // Sorting and removing duplicates make order and repeats irrelevant; for example, "3,1-2,2"
    // gives 0, 1, 2.
    std::sort(indices.begin(), indices.end());
    indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
    return indices;
}

const char* TMatrixCommandLine::HelpText()
{
    // The limits stated here, such as 0 to 10 decimals and 1 or more threads, match the checks in
    // Parse.
    return "使い方: tavrin-matrix [オプション] INPUT.csv\n"
           "CSV ファイル (CP932、UTF-8、UTF-16) の行どうしの類似度を総当たりで計算し、結果の行列を CSV で出力します。\n"
           "INPUT.csv に - を指定すると標準入力から読み込みます。\n"
           "\n"
           "  -m, --measure value|tendency  value: 値近似性 (既定)、tendency: 傾向近似性\n"
           "  -i, --items LIST              使う項目の番号 (1 から、見出し行の 2 列目が 1)。\n"
           "                                1,3-5 のようにコンマと範囲で指定。順序と重複は問わない。\n"
           "                                既定: すべての項目\n"
           "  -d, --decimals N              小数桁数 0 から 10 (既定 2)\n"
           "  -o, --output FILE             結果の CSV ファイル (既定: 標準出力)。- と /dev/stdout は標準出力\n"
           "  -j, --threads N               計算に使うスレッド数 (既定: すべてのコア)\n"
           "      --missing zero|pairwise   空欄 (空のセル、空白だけのセル) の扱い。zero: 0 として計算 (既定)、\n"
           "                                pairwise: ペアごとに除外し、二人とも回答した項目だけで計算。\n"
           "                                pairwise では数値でないセルも空欄として扱う\n"
           "      --min-items N             pairwise で、共通の回答がこれより少ないペアは値なし\n"
           "                                (空のフィールド) とする (既定 2)\n"
           "      --scale none|z|range      計算の前に項目ごとに値をそろえる。none: そのまま (既定)、\n"
           "                                z: z 得点 (平均 0、標準偏差 1)、range: 0-1 範囲 (最小 0、最大 1)。\n"
           "                                全員が同じ値の項目は 0 になる\n"
           "      --arithmetic extended|exact 計算精度。extended: 80 ビットの演算 (既定)、\n"
           "                                exact: 正確な値 (各類似度は厳密な値を一度だけ丸めたもの、\n"
           "                                表示の各桁は厳密な値を四捨五入したもの)。exact では\n"
           "                                19 桁を超える数や大きすぎる指数の数は計算できずエラー\n"
           "      --encoding auto|cp932|utf-8|utf-16\n"
           "                                入力の文字コード (既定 auto: BOM があればそれに従い、\n"
           "                                なければ全体が UTF-8 として正しければ UTF-8、それ以外は CP932)\n"
           "      --output-encoding cp932|utf-8\n"
           "                                結果の文字コード (既定 cp932、BOM なし)。utf-8 は BOM 付きの UTF-8\n"
           "                                (Excel がそのまま開ける形)。cp932 で書けない文字を含むラベルは\n"
           "                                ? に置き換えて警告 (--strict ではエラー)\n"
           "      --top K                   行列の代わりに、各人に最も似ている K 人を\n"
           "                                person,rank,other,value の行で出力 (類似度の高い順、\n"
           "                                同じ値はファイルの順)。行列を持たないので大きな表に使える\n"
           "      --groups K|auto           行列の代わりに、各人のグループ番号を person,group の行で出力\n"
           "                                (ファイルの順)。距離 1 - 類似度の階層クラスタリングの木を\n"
           "                                K 個のグループに切り、グループはその最初の人の順に 1 から番号を\n"
           "                                振る。auto: K = 2 から 10 のうち平均シルエット幅が最大の K。\n"
           "                                値のないペアは距離 2 (最も遠い) として扱う\n"
           "      --linkage average|complete|single|ward\n"
           "                                --groups の連結法。average: 群平均法 (既定、クラスタ順と同じ)、\n"
           "                                complete: 最遠隣法、single: 最近隣法、ward: ウォード法\n"
           "      --strict                  読み込みで見つかった問題 (数値でないセル、空のセル、\n"
           "                                長さの違う行、読み飛ばしたバイト、閉じられていない引用符)\n"
           "                                を警告ではなくエラーとし、何も出力せずに終了コード 1 で終了\n"
           "  -h, --help                    この説明を表示して終了\n"
           "      --version                 バージョンと計算に使うループ (kernel: avx512、avx2、generic。\n"
           "                                環境変数 TAVRIN_KERNEL で選べる) を表示して終了\n"
           "\n"
           "例: tavrin-matrix -m tendency --missing pairwise --min-items 3 -o out.csv answers.csv\n"
           "    tavrin-matrix --scale z -o out.csv body.csv\n"
           "    tavrin-matrix --encoding utf-8 --output-encoding utf-8 -o result.csv survey-utf8.csv\n"
           "    tavrin-matrix -m tendency --groups auto --linkage ward -o groups.csv answers.csv\n"
           "\n"
           "終了コード: 0 成功、1 エラー、2 コマンドラインの誤り\n";
}
