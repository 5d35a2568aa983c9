// The scripts of the world's page titles, as the list draws them: each
// has the glyphs of its letters in the fonts that Qt picks for it from the
// machine's fonts (those of scripts/install-deps.sh's run set).
#include "driver_fixture.h"

#include <QFont>
#include <QGlyphRun>
#include <QRawFont>
#include <QStringList>
#include <QTableView>
#include <QTextLayout>

#include <set>
#include <string>
#include <vector>

namespace display::qt::testing {
namespace {

constexpr const char* kInstall = "; scripts/install-deps.sh run installs the fonts";

class DisplayQtScripts : public DriverTest {
protected:
    // The font of the list's cells, as shown.
    QFont ListFont() {
        CreateDialog(true);
        CreateList();
        ProcessEvents();
        auto* list = WidgetOf<QTableView>(kList);
        return list != nullptr ? list->font() : QFont();
    }
};

// A line of text laid out as the list lays out a cell: the glyph runs of
// the fonts Qt picked for it, each with the font it is in.
std::vector<QGlyphRun> Laid(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    return {runs.begin(), runs.end()};
}

TEST_F(DisplayQtScripts, ALineOfEachScriptHasAGlyphForEveryLetter) {
    struct Case {
        const char* script;
        const char8_t* line;
    };
    const Case cases[] = {
        {"Latin", u8"Ça va? Łódź, Zürich, São Paulo, İstanbul, Ærøskøbing, Đà Nẵng, Kraków"},
        {"Greek", u8"Βικιπαίδεια, η ελεύθερη εγκυκλοπαίδεια"},
        {"Cyrillic", u8"Википедия — свободная энциклопедия; Вікіпедія; Србија"},
        {"Arabic", u8"ويكيبيديا، الموسوعة الحرة"},
        {"Arabic, for Persian", u8"ویکی‌پدیا، دانشنامهٔ آزاد"},
        {"Hebrew", u8"ויקיפדיה, האנציקלופדיה החופשית"},
        {"Chinese, simplified", u8"维基百科，自由的百科全书"},
        {"Chinese, traditional", u8"維基百科，自由的百科全書"},
        {"Japanese", u8"ウィキペディア（フリー百科事典）へようこそ"},
        {"Korean", u8"위키백과, 우리 모두의 백과사전"},
        {"Devanagari", u8"विकिपीडिया, एक मुक्त ज्ञानकोश; मराठी"},
        {"Thai", u8"วิกิพีเดีย สารานุกรมเสรี"},
        {"emoji", u8"😀 👍🏽 ❤️ 🇯🇵 👨‍👩‍👧 🎉"},
    };
    const QFont font = ListFont();
    for (const Case& each : cases) {
        SCOPED_TRACE(each.script);
        const std::vector<QGlyphRun> runs = Laid(QString::fromUtf8(each.line), font);
        ASSERT_FALSE(runs.empty());
        QStringList families;
        int missing = 0;
        for (const QGlyphRun& run : runs) {
            // Letters that no font has may be drawn as boxes by no font at
            // all, one without a character map (or a name).
            const bool inAFont = run.rawFont().isValid() && !run.rawFont().fontTable("cmap").isEmpty();
            families += inAFont ? run.rawFont().familyName() : QStringLiteral("no font");
            for (quint32 glyph : run.glyphIndexes()) {
                missing += !inAFont || glyph == 0 ? 1 : 0;  // a font's glyph 0 is its box for a missing one
            }
        }
        EXPECT_EQ(missing, 0) << "glyphs missing in " << families.join(QStringLiteral(", ")).toStdString() << kInstall;
    }
}

TEST_F(DisplayQtScripts, TheFontForKoreanHasEveryHangulSyllable) {
    // A font with a few syllables (Droid Sans Fallback has 3 of the 11,172)
    // draws some titles and boxes in others.
    const std::vector<QGlyphRun> runs = Laid(QString::fromUtf8(u8"위키백과"), ListFont());
    std::set<std::string> families;
    for (const QGlyphRun& run : runs) {
        const QRawFont font = run.rawFont();
        ASSERT_FALSE(font.fontTable("cmap").isEmpty()) << "no font for Korean";
        families.insert(font.familyName().toStdString());
        int missing = 0;
        for (char32_t syllable = 0xAC00; syllable <= 0xD7A3; ++syllable) {
            missing += font.supportsCharacter(syllable) ? 0 : 1;
        }
        EXPECT_EQ(missing, 0) << font.familyName().toStdString() << " lacks " << missing << " syllables" << kInstall;
    }
    EXPECT_EQ(families.size(), 1u) << "one font for a Korean word";
}

}  // namespace
}  // namespace display::qt::testing
