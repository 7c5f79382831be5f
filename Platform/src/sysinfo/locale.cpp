// Locales: a few known ones with their date and time formats, and the pictures that format them.
#include <atomic>
#include <cstring>
#include <vector>

#include <windows.h>
#include <winnls.h>
#include <tq/printf.h>
#include <tqsim/sysinfo.h>

#include "calendar.h"

namespace {

// Answers locale queries and formats dates and times from a built-in table. A call first goes
// through Resolve, which turns an LCID into a table row. It then either reads a field of that row
// or splits a picture with Tokens and fills it in through FormatDate or FormatTime, and Deliver
// hands out the text under the platform's length and error rules. The shared state is the
// process-wide user locale, which the default LCIDs stand for, and a per-thread locale that the
// formatting path does not consult. Rows are filled by position, so the field order must match
// every initializer.
struct LocaleData {
    // The language part alone, with no sort bits, because Known compares it with a 16-bit LANGID.
    LCID lcid;
    const char16_t* name;
    const char16_t* language;  // ISO 639
    const char16_t* country;   // ISO 3166
    const char16_t* englishLanguage;
    const char16_t* englishCountry;
    const char16_t* displayName;
    // This and the next three fields are pictures in the syntax that Tokens reads: the date ones
    // go to FormatDate and timeFormat to FormatTime. Text that contains element letters must be
    // quoted here, or it would be replaced by numbers or names.
    const char16_t* shortDate;
    const char16_t* longDate;
    const char16_t* yearMonth;
    const char16_t* timeFormat;
    const char16_t* am;
    const char16_t* pm;
    const char16_t* decimal;
    const char16_t* thousand;
    const char16_t* dateSeparator;
    const char16_t* timeSeparator;
    // Reported by GetLocaleInfoW as a number or as decimal text. Choosing a user locale does not
    // switch the active ANSI code page to it.
    UINT ansiCodePage;
    const char16_t* days[7];  // Monday first, as the platform numbers them
    const char16_t* shortDays[7];
    const char16_t* months[12];
    const char16_t* shortMonths[12];
};

// Expands to four brace lists, for days, shortDays, months and shortMonths in that order, so it
// has to stand at the end of a row and follow any change in the order of those fields.
#define TQ_ENGLISH_NAMES                                                                                           \
    {u"Monday", u"Tuesday", u"Wednesday", u"Thursday", u"Friday", u"Saturday", u"Sunday"},                         \
        {u"Mon", u"Tue", u"Wed", u"Thu", u"Fri", u"Sat", u"Sun"},                                                  \
        {u"January", u"February", u"March", u"April", u"May", u"June", u"July", u"August", u"September",          \
         u"October", u"November", u"December"},                                                                    \
    {                                                                                                              \
        u"Jan", u"Feb", u"Mar", u"Apr", u"May", u"Jun", u"Jul", u"Aug", u"Sep", u"Oct", u"Nov", u"Dec"            \
    }

// The rows that Known can find. A new locale needs a row here before SetUserLocale or
// SetThreadLocale accepts it, and the row for 0x0409 must stay because the user locale starts
// there.
const LocaleData kLocales[] = {
    {0x0409, u"en-US", u"en", u"US", u"English", u"United States", u"English (United States)", u"M/d/yyyy",
     u"dddd, MMMM d, yyyy", u"MMMM yyyy", u"h:mm:ss tt", u"AM", u"PM", u".", u",", u"/", u":", 1252, TQ_ENGLISH_NAMES},
    {0x0809, u"en-GB", u"en", u"GB", u"English", u"United Kingdom", u"English (United Kingdom)", u"dd/MM/yyyy",
     u"dd MMMM yyyy", u"MMMM yyyy", u"HH:mm:ss", u"am", u"pm", u".", u",", u"/", u":", 1252, TQ_ENGLISH_NAMES},
    {0x0407,
     u"de-DE",
     u"de",
     u"DE",
     u"German",
     u"Germany",
     u"German (Germany)",
     u"dd.MM.yyyy",
     u"dddd, d. MMMM yyyy",
     u"MMMM yyyy",
     u"HH:mm:ss",
     u"",
     u"",
     u",",
     u".",
     u".",
     u":",
     1252,
     {u"Montag", u"Dienstag", u"Mittwoch", u"Donnerstag", u"Freitag", u"Samstag", u"Sonntag"},
     {u"Mo", u"Di", u"Mi", u"Do", u"Fr", u"Sa", u"So"},
     {u"Januar", u"Februar", u"M\u00e4rz", u"April", u"Mai", u"Juni", u"Juli", u"August", u"September", u"Oktober",
      u"November", u"Dezember"},
     {u"Jan", u"Feb", u"M\u00e4r", u"Apr", u"Mai", u"Jun", u"Jul", u"Aug", u"Sep", u"Okt", u"Nov", u"Dez"}},
    {0x040C,
     u"fr-FR",
     u"fr",
     u"FR",
     u"French",
     u"France",
     u"French (France)",
     u"dd/MM/yyyy",
     u"dddd d MMMM yyyy",
     u"MMMM yyyy",
     u"HH:mm:ss",
     u"",
     u"",
     u",",
     u"\u00a0",
     u"/",
     u":",
     1252,
     {u"lundi", u"mardi", u"mercredi", u"jeudi", u"vendredi", u"samedi", u"dimanche"},
     {u"lun.", u"mar.", u"mer.", u"jeu.", u"ven.", u"sam.", u"dim."},
     {u"janvier", u"f\u00e9vrier", u"mars", u"avril", u"mai", u"juin", u"juillet", u"ao\u00fbt", u"septembre",
      u"octobre", u"novembre", u"d\u00e9cembre"},
     {u"janv.", u"f\u00e9vr.", u"mars", u"avr.", u"mai", u"juin", u"juil.", u"ao\u00fbt", u"sept.", u"oct.", u"nov.",
      u"d\u00e9c."}},
    {0x0411,
     u"ja-JP",
     u"ja",
     u"JP",
     u"Japanese",
     u"Japan",
     u"Japanese (Japan)",
     u"yyyy/MM/dd",
     u"yyyy'\u5e74'M'\u6708'd'\u65e5'",
     u"yyyy'\u5e74'M'\u6708'",
     u"H:mm:ss",
     u"\u5348\u524d",
     u"\u5348\u5f8c",
     u".",
     u",",
     u"/",
     u":",
     932,
     {u"\u6708\u66dc\u65e5", u"\u706b\u66dc\u65e5", u"\u6c34\u66dc\u65e5", u"\u6728\u66dc\u65e5", u"\u91d1\u66dc\u65e5",
      u"\u571f\u66dc\u65e5", u"\u65e5\u66dc\u65e5"},
     {u"\u6708", u"\u706b", u"\u6c34", u"\u6728", u"\u91d1", u"\u571f", u"\u65e5"},
     {u"1\u6708", u"2\u6708", u"3\u6708", u"4\u6708", u"5\u6708", u"6\u6708", u"7\u6708", u"8\u6708", u"9\u6708",
      u"10\u6708", u"11\u6708", u"12\u6708"},
     {u"1", u"2", u"3", u"4", u"5", u"6", u"7", u"8", u"9", u"10", u"11", u"12"}},
    {0x0804,
     u"zh-CN",
     u"zh",
     u"CN",
     u"Chinese",
     u"China",
     u"Chinese (China)",
     u"yyyy/M/d",
     u"yyyy'\u5e74'M'\u6708'd'\u65e5'",
     u"yyyy'\u5e74'M'\u6708'",
     u"H:mm:ss",
     u"\u4e0a\u5348",
     u"\u4e0b\u5348",
     u".",
     u",",
     u"/",
     u":",
     936,
     {u"\u661f\u671f\u4e00", u"\u661f\u671f\u4e8c", u"\u661f\u671f\u4e09", u"\u661f\u671f\u56db", u"\u661f\u671f\u4e94", u"\u661f\u671f\u516d", u"\u661f\u671f\u65e5"},
     {u"\u5468\u4e00", u"\u5468\u4e8c", u"\u5468\u4e09", u"\u5468\u56db", u"\u5468\u4e94", u"\u5468\u516d", u"\u5468\u65e5"},
     {u"\u4e00\u6708", u"\u4e8c\u6708", u"\u4e09\u6708", u"\u56db\u6708", u"\u4e94\u6708", u"\u516d\u6708", u"\u4e03\u6708", u"\u516b\u6708", u"\u4e5d\u6708", u"\u5341\u6708", u"\u5341\u4e00\u6708", u"\u5341\u4e8c\u6708"},
     {u"1\u6708", u"2\u6708", u"3\u6708", u"4\u6708", u"5\u6708", u"6\u6708", u"7\u6708", u"8\u6708", u"9\u6708", u"10\u6708", u"11\u6708", u"12\u6708"}},
    {0x0412,
     u"ko-KR",
     u"ko",
     u"KR",
     u"Korean",
     u"Korea",
     u"Korean (Korea)",
     u"yyyy-MM-dd",
     u"yyyy'\ub144' M'\uc6d4' d'\uc77c' dddd",
     u"yyyy'\ub144' M'\uc6d4'",
     u"tt h:mm:ss",
     u"\uc624\uc804",
     u"\uc624\ud6c4",
     u".",
     u",",
     u"-",
     u":",
     949,
     {u"\uc6d4\uc694\uc77c", u"\ud654\uc694\uc77c", u"\uc218\uc694\uc77c", u"\ubaa9\uc694\uc77c", u"\uae08\uc694\uc77c", u"\ud1a0\uc694\uc77c", u"\uc77c\uc694\uc77c"},
     {u"\uc6d4", u"\ud654", u"\uc218", u"\ubaa9", u"\uae08", u"\ud1a0", u"\uc77c"},
     {u"1\uc6d4", u"2\uc6d4", u"3\uc6d4", u"4\uc6d4", u"5\uc6d4", u"6\uc6d4", u"7\uc6d4", u"8\uc6d4", u"9\uc6d4", u"10\uc6d4", u"11\uc6d4", u"12\uc6d4"},
     {u"1\uc6d4", u"2\uc6d4", u"3\uc6d4", u"4\uc6d4", u"5\uc6d4", u"6\uc6d4", u"7\uc6d4", u"8\uc6d4", u"9\uc6d4", u"10\uc6d4", u"11\uc6d4", u"12\uc6d4"}},
    {0x0C0A,
     u"es-ES",
     u"es",
     u"ES",
     u"Spanish",
     u"Spain",
     u"Spanish (Spain)",
     u"dd/MM/yyyy",
     u"dddd, d' de 'MMMM' de 'yyyy",
     u"MMMM' de 'yyyy",
     u"H:mm:ss",
     u"",
     u"",
     u",",
     u".",
     u"/",
     u":",
     1252,
     {u"lunes", u"martes", u"mi\u00e9rcoles", u"jueves", u"viernes", u"s\u00e1bado", u"domingo"},
     {u"lu.", u"ma.", u"mi.", u"ju.", u"vi.", u"s\u00e1.", u"do."},
     {u"enero", u"febrero", u"marzo", u"abril", u"mayo", u"junio", u"julio", u"agosto", u"septiembre", u"octubre", u"noviembre", u"diciembre"},
     {u"ene.", u"feb.", u"mar.", u"abr.", u"may.", u"jun.", u"jul.", u"ago.", u"sept.", u"oct.", u"nov.", u"dic."}},
};

// Kept out of kLocales on purpose of lookup: Resolve reaches it by its own case, while Known does
// not find it, so it can be formatted with but not chosen as the user or thread locale.
const LocaleData kInvariant = {0x007F,
                               u"",
                               u"iv",
                               u"IV",
                               u"Invariant Language",
                               u"Invariant Country",
                               u"Invariant Language (Invariant Country)",
                               u"MM/dd/yyyy",
                               u"dddd, dd MMMM yyyy",
                               u"yyyy MMMM",
                               u"HH:mm:ss",
                               u"AM",
                               u"PM",
                               u".",
                               u",",
                               u"/",
                               u":",
                               1252,
                               TQ_ENGLISH_NAMES};

// Holds an LCID that has a row in kLocales: it starts at one, and SetUserLocale checks before it
// stores. Resolve relies on this to give a row for the default LCIDs.
std::atomic<LCID> g_UserLocale{0x0409};
// Zero means that the thread has chosen nothing and follows the user locale. SetThreadLocale
// refuses zero, so a thread that has chosen can change its locale but not go back to following.
thread_local LCID t_ThreadLocale = 0;

// Linear search by language id; null when the table has no such row. The default LCIDs and the
// invariant locale are not rows, so callers that accept them must handle them separately.
const LocaleData* Known(LANGID language)
{
    for (const LocaleData& l : kLocales) {
        if (l.lcid == language)
            return &l;
    }
    return nullptr;
}

// Turns a caller's LCID into a row, or null when it is unknown. LANGIDFROMLCID keeps the low 16
// bits, so an LCID with a sort order still matches: 0x00010407 becomes 0x0407 and finds de-DE.
const LocaleData* Resolve(LCID lcid)
{
    const LANGID language = LANGIDFROMLCID(lcid);
    switch (language) {
    // All of these mean the user locale as it is at this moment. The thread's locale plays no
    // part, so a caller who wants it must pass the result of GetThreadLocale.
    case LOCALE_NEUTRAL:
    case LOCALE_USER_DEFAULT:
    case LOCALE_SYSTEM_DEFAULT:
    case LOCALE_CUSTOM_DEFAULT:
        return Known(static_cast<LANGID>(g_UserLocale.load()));
    case LOCALE_INVARIANT:
        return &kInvariant;
    default:
        return Known(language);
    }
}

// Copies the text with its terminator, counted as the platform counts.
int Deliver(const tq::wstring& text, LPWSTR buffer, int cch)
{
    // The count includes the terminator: the seven characters of "5:04 PM" need 8, so a buffer of
    // 7 is refused.
    const int needed = static_cast<int>(text.size()) + 1;
    if (cch < 0 || (cch > 0 && !buffer)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A size query. It comes after the argument check, so a null buffer is accepted with a count
    // of zero and refused with any other.
    if (cch == 0)
        return needed;
    // Nothing is written when the text does not fit; the caller never gets a shortened string.
    if (cch < needed) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(buffer, text.c_str(), static_cast<size_t>(needed) * sizeof(WCHAR));
    return needed;
}

// Two digits pad with a zero and any other value of digits means no padding, so 7 gives "07" or
// "7". Two is a minimum width, not a limit: 2024 would keep its four digits.
tq::wstring Number(unsigned value, int digits)
{
    return tq::FormatString(digits == 2 ? u"%02u" : u"%u", value);
}

// A picture as literal text and elements (a letter repeated `count` times).
struct Token {
    // Selects which fields count: letter and count for an element, text for a literal.
    bool element = false;
    char16_t letter = 0;
    int count = 0;
    tq::wstring text;
};

// Splits a picture in one pass. The letters given become elements and everything else is literal
// text, so "d' de 'MMMM" with the date letters gives d once, the text " de " and M four times. The
// letters are case-sensitive, which keeps the month M apart from the minute m.
std::vector<Token> Tokens(LPCWSTR picture, const char16_t* letters)
{
    std::vector<Token> tokens;
    // Adds to the literal at the end of the list, or starts one after an element. Two literals
    // therefore never stand side by side, whether quoted or not, and FormatTime counts on that
    // when it removes a separator as one token.
    const auto literal = [&](char16_t c) {
        if (tokens.empty() || tokens.back().element)
            tokens.push_back(Token());
        tokens.back().text += c;
    };
    for (size_t i = 0; picture[i];) {
        const char16_t c = picture[i];
        if (c == u'\'') {
            ++i;
            // Inside quotes no letter is special. An unclosed quote runs to the end of the picture
            // without an error.
            while (picture[i]) {
                if (picture[i] == u'\'') {
                    // A doubled quote inside quoted text stands for one quote character and does
                    // not close it. The look at i + 1 stays in bounds because the terminator
                    // follows the last character at the latest.
                    if (picture[i + 1] == u'\'') {
                        literal(u'\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                literal(picture[i++]);
            }
            continue;
        }
        bool special = false;
        for (const char16_t* l = letters; *l; ++l)
            special = special || *l == c;
        if (!special) {
            literal(c);
            ++i;
            continue;
        }
        Token t;
        t.element = true;
        t.letter = c;
        // Takes the whole run of one letter, since its length picks the form: "MM" is a padded
        // number and "MMMM" the full name. The run has at least one letter, so the outer loop
        // moves on.
        while (picture[i] == c) {
            ++t.count;
            ++i;
        }
        tokens.push_back(t);
    }
    return tokens;
}

// Needs a month from 1 to 12 and a correct weekday, because both index the name tables unchecked;
// DateOrNow sees to that before GetDateFormatW calls this.
tq::wstring FormatDate(const LocaleData& l, const SYSTEMTIME& d, LPCWSTR picture)
{
    tq::wstring out;
    // SYSTEMTIME counts weekdays from Sunday as 0, but the name tables start with Monday. Sunday
    // gives (0 + 6) % 7 = 6, the last entry, and Monday gives (1 + 6) % 7 = 0.
    const int weekday = (d.wDayOfWeek + 6) % 7;
    for (const Token& t : Tokens(picture, u"dMyg")) {
        if (!t.element) {
            out += t.text;
            continue;
        }
        switch (t.letter) {
        case u'd':
            // One or two letters give the day of the month, three the short weekday name, and four
            // or more the full one. The month below follows the same steps.
            out += t.count == 1   ? Number(d.wDay, 1)
                   : t.count == 2 ? Number(d.wDay, 2)
                   : t.count == 3 ? tq::wstring(l.shortDays[weekday])
                                  : tq::wstring(l.days[weekday]);
            break;
        case u'M':
            out += t.count == 1   ? Number(d.wMonth, 1)
                   : t.count == 2 ? Number(d.wMonth, 2)
                   : t.count == 3 ? tq::wstring(l.shortMonths[d.wMonth - 1])
                                  : tq::wstring(l.months[d.wMonth - 1]);
            break;
        case u'y':
            // One or two letters give the year within its century and three or more the full year:
            // 2005 becomes "5", "05" or "2005".
            out += t.count == 1 ? Number(d.wYear % 100, 1) : t.count == 2 ? Number(d.wYear % 100, 2) : Number(d.wYear, 1);
            break;
        default:
            // The only letter left is g, the era. The text is the same for every locale and any
            // number of letters.
            out += u"A.D.";
            break;
        }
    }
    return out;
}

// Works in two passes: first it removes the elements that the flags suppress, together with a
// separator each, then it writes what is left. Removing them as tokens means that a picture from
// the caller is trimmed in the same way as the locale's own.
tq::wstring FormatTime(const LocaleData& l, const SYSTEMTIME& t, DWORD flags, LPCWSTR picture)
{
    std::vector<Token> tokens = Tokens(picture, u"hHmst");
    // Dropping an element drops the separator before it (after it, when it comes first).
    const auto dropped = [&](const Token& token) {
        if (!token.element)
            return false;
        if (token.letter == u't')
            return (flags & TIME_NOTIMEMARKER) != 0;
        if (token.letter == u's')
            return (flags & (TIME_NOSECONDS | TIME_NOMINUTESORSECONDS)) != 0;
        if (token.letter == u'm')
            return (flags & TIME_NOMINUTESORSECONDS) != 0;
        return false;
    };
    // The index moves on only past tokens that stay; after a removal the same position holds a new
    // token that has to be looked at too. With TIME_NOMINUTESORSECONDS, "h:mm:ss tt" loses ":mm"
    // and then ":ss", and 15:04:05 comes out as "3 PM" in en-US.
    for (size_t i = 0; i < tokens.size();) {
        if (!dropped(tokens[i])) {
            ++i;
            continue;
        }
        // The usual case, where the separator in front goes with the element: without seconds,
        // "h:mm:ss tt" becomes "h:mm tt". Two tokens go and the first was at i - 1, so stepping
        // back lands on the token that followed.
        if (i > 0 && !tokens[i - 1].element) {
            tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(i - 1), tokens.begin() + static_cast<std::ptrdiff_t>(i + 1));
            --i;
        } else if (i + 1 < tokens.size() && !tokens[i + 1].element) {
            // With no literal in front, the one behind goes instead, so "tt h:mm:ss" without its
            // marker becomes "h:mm:ss" and keeps no leading space.
            tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(i), tokens.begin() + static_cast<std::ptrdiff_t>(i + 2));
        } else {
            tokens.erase(tokens.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    tq::wstring out;
    // Midnight and noon both show as 12 on the 12-hour clock: 0 % 12 and 12 % 12 are 0 and are
    // replaced, while 15 gives 3.
    const unsigned hour12 = t.wHour % 12 == 0 ? 12 : t.wHour % 12;
    for (const Token& token : tokens) {
        if (!token.element) {
            out += token.text;
            continue;
        }
        const int digits = token.count >= 2 ? 2 : 1;
        switch (token.letter) {
        case u'h':
            // Forcing the 24-hour clock changes only what h prints. It does not remove the marker;
            // that takes TIME_NOTIMEMARKER.
            out += (flags & TIME_FORCE24HOURFORMAT) ? Number(t.wHour, digits) : Number(hour12, digits);
            break;
        case u'H':
            out += Number(t.wHour, digits);
            break;
        case u'm':
            out += Number(t.wMinute, digits);
            break;
        case u's':
            out += Number(t.wSecond, digits);
            break;
        default: {
            // Hours 0 to 11 take the morning marker and 12 to 23 the afternoon one. A single t
            // prints just the first UTF-16 unit of it.
            const tq::wstring marker = t.wHour < 12 ? l.am : l.pm;
            out += token.count == 1 ? marker.substr(0, 1) : marker;
            break;
        }
        }
    }
    return out;
}

// Fills *out with the given date, or with GetLocalTime when there is none, so a clock stopped by a
// test also fixes the dates formatted by default. On false *out is left unset and must not be
// used.
bool DateOrNow(const SYSTEMTIME* given, bool withTime, SYSTEMTIME* out)
{
    if (!given) {
        GetLocalTime(out);
        return true;
    }
    if (!tqplat::calendar::Valid(*given, withTime))
        return false;
    *out = *given;
    // The weekday is worked out from the date and the caller's own value is ignored, so a stale or
    // out-of-range wDayOfWeek cannot pick a wrong name or index past the tables.
    out->wDayOfWeek = tqplat::calendar::DayOfWeek(given->wYear, given->wMonth, given->wDay);
    return true;
}

}  // namespace

LCID GetUserDefaultLCID(void)
{
    return g_UserLocale.load();
}

// The system defaults read the same variable as the user defaults, so SetUserLocale moves both
// together.
LCID GetSystemDefaultLCID(void)
{
    return g_UserLocale.load();
}

LANGID GetUserDefaultLangID(void)
{
    return LANGIDFROMLCID(g_UserLocale.load());
}

LANGID GetSystemDefaultLangID(void)
{
    return LANGIDFROMLCID(g_UserLocale.load());
}

LANGID GetUserDefaultUILanguage(void)
{
    return LANGIDFROMLCID(g_UserLocale.load());
}

// Falls back at the time of the call, so a thread without a choice of its own sees a later
// SetUserLocale at once.
LCID GetThreadLocale(void)
{
    return t_ThreadLocale ? t_ThreadLocale : g_UserLocale.load();
}

// Accepts only locales with a row in kLocales and changes nothing on failure. The sort bits are
// dropped before storing: after 0x00010407 is set, GetThreadLocale returns 0x0407.
BOOL SetThreadLocale(LCID Locale)
{
    if (!Known(LANGIDFROMLCID(Locale))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    t_ThreadLocale = LANGIDFROMLCID(Locale);
    return TRUE;
}

BOOL IsValidLocale(LCID Locale, DWORD dwFlags)
{
    // The invariant locale needs its own test because Known searches only kLocales.
    return Known(LANGIDFROMLCID(Locale)) || LANGIDFROMLCID(Locale) == LOCALE_INVARIANT ? TRUE : FALSE;
}

// Checks the locale, then the flags, then the date, and the first failure decides the error code.
// The finished text goes through Deliver, so a zero cchDate still formats fully to learn the
// length.
int GetDateFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpDate, LPCWSTR lpFormat, LPWSTR lpDateStr, int cchDate)
{
    const LocaleData* l = Resolve(Locale);
    if (!l) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const DWORD kinds = dwFlags & (DATE_SHORTDATE | DATE_LONGDATE | DATE_YEARMONTH);
    // A caller's picture and a format flag exclude each other, and at most one format flag may be
    // set. kinds & (kinds - 1) clears the lowest set bit, so it is nonzero exactly when two or
    // more are set: 3 & 2 is 2, while 2 & 1 is 0.
    if ((lpFormat && kinds) || (kinds & (kinds - 1)) ||
        (dwFlags & ~(DATE_SHORTDATE | DATE_LONGDATE | DATE_YEARMONTH | DATE_USE_ALT_CALENDAR | LOCALE_NOUSEROVERRIDE |
                     LOCALE_USE_CP_ACP))) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    SYSTEMTIME date;
    if (!DateOrNow(lpDate, false, &date)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // With neither a picture nor a format flag, the short date is used.
    const LPCWSTR picture = lpFormat                     ? lpFormat
                            : (dwFlags & DATE_LONGDATE)  ? l->longDate
                            : (dwFlags & DATE_YEARMONTH) ? l->yearMonth
                                                         : l->shortDate;
    return Deliver(FormatDate(*l, date, picture), lpDateStr, cchDate);
}

int GetTimeFormatW(LCID Locale, DWORD dwFlags, const SYSTEMTIME* lpTime, LPCWSTR lpFormat, LPWSTR lpTimeStr, int cchTime)
{
    const LocaleData* l = Resolve(Locale);
    if (!l) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (dwFlags & ~(TIME_NOMINUTESORSECONDS | TIME_NOSECONDS | TIME_NOTIMEMARKER | TIME_FORCE24HOURFORMAT |
                    LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP)) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    SYSTEMTIME time;
    if (lpTime) {
        // Only the time fields are checked, since FormatTime reads no others; the date part may
        // hold anything.
        if (lpTime->wHour > 23 || lpTime->wMinute > 59 || lpTime->wSecond > 59 || lpTime->wMilliseconds > 999) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        time = *lpTime;
    } else {
        GetLocalTime(&time);
    }
    return Deliver(FormatTime(*l, time, dwFlags, lpFormat ? lpFormat : l->timeFormat), lpTimeStr, cchTime);
}

// Strips the modifier bits from LCType, then answers the two numeric types first and the text
// types after them.
int GetLocaleInfoW(LCID Locale, LCTYPE LCType, LPWSTR lpLCData, int cchData)
{
    const LocaleData* l = Resolve(Locale);
    if (!l) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const bool number = (LCType & LOCALE_RETURN_NUMBER) != 0;
    const LCTYPE type = LCType & ~(LOCALE_NOUSEROVERRIDE | LOCALE_USE_CP_ACP | LOCALE_RETURN_NUMBER);
    if (type == LOCALE_ILANGUAGE || type == LOCALE_IDEFAULTANSICODEPAGE) {
        const DWORD value = type == LOCALE_ILANGUAGE ? LANGIDFROMLCID(l->lcid) : l->ansiCodePage;
        if (!number)
            return Deliver(tq::FormatString(type == LOCALE_ILANGUAGE ? u"%04x" : u"%u", value), lpLCData, cchData);
        // The length is in WCHARs, not bytes: a 4-byte DWORD fills two 2-byte units, and no
        // terminator is added.
        const int needed = sizeof(DWORD) / sizeof(WCHAR);
        if (cchData == 0)
            return needed;
        if (cchData < needed || !lpLCData) {
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return 0;
        }
        // Copied as bytes because a WCHAR buffer need not be aligned for a DWORD.
        std::memcpy(lpLCData, &value, sizeof(value));
        return needed;
    }
    // Past this point there are only text answers, so asking for a number is refused.
    if (number) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // Stays null when no case matches, which is how an unknown type is told from a known one after
    // the switch.
    const char16_t* text = nullptr;
    switch (type) {
    case LOCALE_SLANGUAGE:
        text = l->displayName;
        break;
    case LOCALE_SENGLISHLANGUAGENAME:
        text = l->englishLanguage;
        break;
    case LOCALE_SENGLISHCOUNTRYNAME:
        text = l->englishCountry;
        break;
    case LOCALE_IMEASURE:
        // Of the known locales only the United States measure in inches.
        text = LANGIDFROMLCID(l->lcid) == 0x0409 ? u"1" : u"0";
        break;
    case LOCALE_SDECIMAL:
        text = l->decimal;
        break;
    case LOCALE_STHOUSAND:
        text = l->thousand;
        break;
    case LOCALE_SDATE:
        text = l->dateSeparator;
        break;
    case LOCALE_STIME:
        text = l->timeSeparator;
        break;
    case LOCALE_SSHORTDATE:
        text = l->shortDate;
        break;
    case LOCALE_SLONGDATE:
        text = l->longDate;
        break;
    case LOCALE_STIMEFORMAT:
        text = l->timeFormat;
        break;
    case LOCALE_S1159:
        text = l->am;
        break;
    case LOCALE_S2359:
        text = l->pm;
        break;
    case LOCALE_SISO639LANGNAME:
        text = l->language;
        break;
    case LOCALE_SISO3166CTRYNAME:
        text = l->country;
        break;
    case LOCALE_SNAME:
        text = l->name;
        break;
    default:
        // Each group of name constants is consecutive, so the distance from its first member is
        // the table index. LOCALE_SDAYNAME1 is Monday, in line with the Monday-first tables, and
        // LOCALE_SDAYNAME7 gives index 6, Sunday.
        if (type >= LOCALE_SDAYNAME1 && type <= LOCALE_SDAYNAME7)
            text = l->days[type - LOCALE_SDAYNAME1];
        else if (type >= LOCALE_SABBREVDAYNAME1 && type <= LOCALE_SABBREVDAYNAME7)
            text = l->shortDays[type - LOCALE_SABBREVDAYNAME1];
        else if (type >= LOCALE_SMONTHNAME1 && type <= LOCALE_SMONTHNAME12)
            text = l->months[type - LOCALE_SMONTHNAME1];
        else if (type >= LOCALE_SABBREVMONTHNAME1 && type <= LOCALE_SABBREVMONTHNAME12)
            text = l->shortMonths[type - LOCALE_SABBREVMONTHNAME1];
        break;
    }
    if (!text) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    return Deliver(text, lpLCData, cchData);
}

namespace tqsim {

// Returns false and keeps the old locale when the table has no such row, which also rules out the
// invariant locale and the default LCIDs. The sort bits are dropped before storing.
bool SetUserLocale(LCID locale)
{
    if (!Known(LANGIDFROMLCID(locale)))
        return false;
    g_UserLocale.store(LANGIDFROMLCID(locale));
    return true;
}

}  // namespace tqsim
