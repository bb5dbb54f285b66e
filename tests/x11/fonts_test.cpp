// The fonts the forms ask for: the Windows face name goes, in a fixed order, to an installed
// face that has the glyphs of the program's Japanese and Chinese texts.

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <cstdlib>

#include "qt_internal.h"

namespace {

using zorbelin::forms::FontDesc;
using zorbelin::forms::FontScript;

class FontsTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        // No display needed: the offscreen platform has the same font configuration.
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "fonts_test";
        static char* argv[] = {name, nullptr};
        app_ = new QApplication(argc, argv);
        zorbelin::qt::InstallFontSubstitutions();
    }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }
    static bool Installed(const QString& family) {
        return QFontDatabase::families().contains(family);
    }
    static QApplication* app_;
};

QApplication* FontsTest::app_ = nullptr;

TEST_F(FontsTest, FormFacesGoToAnInstalledCjkFaceWithTheTextsGlyphs) {
    if (!Installed("IPAGothic") && !Installed("Noto Sans CJK JP"))
        GTEST_SKIP() << "no CJK face installed (scripts/install-deps.sh installs them)";
    struct Case {
        FontScript script;
        const char* text;
    } cases[] = {
        {FontScript::Japanese, "Zorbelinツール 2.00 版 フリーソフトウェアです"},
        {FontScript::Japanese, "設定ファイルが見つかりませんでした"},
        {FontScript::SimplifiedChinese, "关于 退出"},
        {FontScript::Default, "关于 退出"},
    };
    for (const Case& c : cases) {
        const QFont font =
            zorbelin::qt::MakeFont(FontDesc{"ＭＳ ゴシック", -15, false, false, c.script});
        const QFontInfo info(font);
        EXPECT_TRUE(info.family() == "IPAGothic" || info.family().startsWith("Noto Sans CJK"))
            << c.text << ": " << info.family().toStdString();
        EXPECT_EQ(info.pixelSize(), 15);
        const QFontMetrics metrics(font);
        for (const char32_t ch : QString::fromUtf8(c.text).toUcs4())
            EXPECT_TRUE(ch == U' ' || metrics.inFontUcs4(ch))
                << "no glyph for U+" << std::hex << static_cast<unsigned>(ch) << " in "
                << info.family().toStdString();
    }
}

TEST_F(FontsTest, TheChoiceDoesNotDependOnTheFaceAsked) {
    if (!Installed("IPAGothic") && !Installed("Noto Sans CJK JP")) GTEST_SKIP();
    // A face the system does not have falls back to the same list as the substituted one.
    const QFontInfo a(
        zorbelin::qt::MakeFont(FontDesc{"ＭＳ ゴシック", -15, false, false, FontScript::Japanese}));
    const QFontInfo b(
        zorbelin::qt::MakeFont(FontDesc{"No Such Face", -15, false, false, FontScript::Japanese}));
    EXPECT_EQ(a.family(), b.family());
}

}  // namespace
