/*
 * Checks how g_ui stores and resolves styles, given as text through declare() or as files through
 * importStyle(). A style is judged by its node, by the widget class it resolves to and by the
 * values it ends up with. Declarations take effect one by one in their order, so later ones may
 * replace earlier ones and an error keeps what came before it.
 */
#include "framework/ksml/KSMLNode.h"
#include "framework/ksml/KSMLTestSupport.h"
#include "framework/ui/UIManagerTestSupport.h"

#include <gtest/gtest.h>

namespace embr::test {
namespace {

    class UIManagerStyle : public UIManagerFixture {
    protected:
        // A missing style and a missing key both give "-", so a test can compare strings without
        // checking for null first.
        static std::string valueOf(const std::string& style, const std::string& key)
        {
            const KSMLNodePtr node = g_ui.getStyle(style);
            return node && node->hasChild(key) ? node->valueAt<std::string>(key) : "-";
        }
    };

    // UIButton gets its node on the first request and the same node on the next, while Button is
    // null until declared. Names are case-sensitive: uiButton finds nothing.
    TEST_F(UIManagerStyle, ClassStylesAreMadeOnDemandAndDeclaredOnesNot)
    {
        EXPECT_EQ(g_ui.getStyle("Button"), nullptr);
        const KSMLNodePtr button = g_ui.getStyle("UIButton");
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->tag(), "UIButton");
        EXPECT_EQ(g_ui.getStyle("UIButton"), button);
        EXPECT_EQ(g_ui.getStyleClass("UIButton"), "UIButton");
        EXPECT_EQ(g_ui.getStyleClass("Button"), "");
        EXPECT_EQ(g_ui.getStyle("uiButton"), nullptr);

        declare("Button < UIButton\n  text: Cancel\n");
        EXPECT_EQ(g_ui.getStyleClass("Button"), "UIButton");
        EXPECT_EQ(g_ui.getStyle("Button")->tag(), "Button");
        // Clearing drops the declared styles only in the sense that they must be declared again;
        // class styles such as UIWindow can still be had afterwards.
        g_ui.clearStyles();
        EXPECT_EQ(g_ui.getStyle("Button"), nullptr);
        EXPECT_NE(g_ui.getStyle("UIWindow"), nullptr);
    }

    // Between plain declarations the last one wins. A leading # makes a style unique, and a later
    // plain declaration of that name is then ignored without a log entry.
    TEST_F(UIManagerStyle, UniqueStylesGiveWayOnlyToUniqueDeclarations)
    {
        LogCapture log;
        declare("Button < UIButton\n  text: a\nButton < UIWidget\n  text: b\n");
        EXPECT_EQ(g_ui.getStyleClass("Button"), "UIWidget");
        EXPECT_EQ(valueOf("Button", "text"), "b");

        declare("#Window < UIWidget\n  text: first\n");
        declare("Window < UIButton\n  text: second\n");
        EXPECT_EQ(g_ui.getStyleClass("Window"), "UIWidget");
        EXPECT_EQ(valueOf("Window", "text"), "first");
        EXPECT_EQ(log.text(), "");

        // Uniqueness is inherited from the base. MainWindow therefore keeps the class UIWidget it
        // got through Window, and the plain declaration below changes nothing.
        declare("MainWindow < Window\n");
        EXPECT_EQ(valueOf("MainWindow", "__unique"), "true");
        declare("MainWindow < UIButton\n");
        EXPECT_EQ(g_ui.getStyleClass("MainWindow"), "UIWidget");

        declare("#Window < UIButton\n  text: third\n");
        EXPECT_EQ(g_ui.getStyleClass("Window"), "UIButton");
        EXPECT_EQ(valueOf("Window", "text"), "third");
    }

    TEST_F(UIManagerStyle, BadDeclarationsThrowTheirTexts)
    {
        const struct {
            const char* declaration;
            const char* error;
        } cases[] = {
            { "Left < Middle < Right\n", "not a valid style declaration" },
            { "Button\n", "not a valid style declaration" },
            { "Button < Nowhere\n", "base style 'Nowhere', is not defined" },
        };
        // Errors leave declare() as exceptions, whereas importStyle() logs them and returns false.
        // The initial "no error" contains none of the expected texts, so a declaration that is
        // accepted fails the check.
        for (const auto& c : cases) {
            std::string what = "no error";
            try {
                declare(c.declaration);
            } catch (const std::exception& e) {
                what = e.what();
            }
            EXPECT_NE(what.find(c.error), std::string::npos) << c.declaration << ": " << what;
        }
    }

    TEST_F(UIManagerStyle, ImportStyleReadsTheDataDirectoryAndKeepsWhatCameBeforeAFailure)
    {
        LogCapture log;
        writeFile("/styles/good.eux", "Button < UIButton\n  text: OK\nPanel < UIWidget\n");
        EXPECT_TRUE(g_ui.importStyle("/styles/good"));
        EXPECT_EQ(valueOf("Button", "text"), "OK");
        EXPECT_NE(g_ui.getStyle("Panel"), nullptr);

        // Nodes are imported in file order: Label is in before the second line fails, and Later is
        // not reached.
        writeFile("/styles/bad.eux", "Label < UIWidget\nLeft < Middle < Right\nLater < UIWidget\n");
        EXPECT_FALSE(g_ui.importStyle("/styles/bad.eux"));
        EXPECT_TRUE(log.contains("Failed to import UI styles from '/styles/bad.eux'")) << log.text();
        EXPECT_TRUE(log.contains("not a valid style declaration"));
        EXPECT_NE(g_ui.getStyle("Label"), nullptr);
        EXPECT_EQ(g_ui.getStyle("Later"), nullptr);

        // The log names the file with .eux added, even when the caller left the extension out and
        // the file does not exist.
        log.clear();
        EXPECT_FALSE(g_ui.importStyle("/styles/missing"));
        EXPECT_TRUE(log.contains("Failed to import UI styles from '/styles/missing.eux'")) << log.text();

        log.clear();
        writeFile("/styles/garbage.eux", "A < UIWidget\n\t  x: [1,\n   : :\n");
        EXPECT_FALSE(g_ui.importStyle("/styles/garbage"));
        EXPECT_TRUE(log.contains("Failed to import UI styles from '/styles/garbage.eux'")) << log.text();
    }

} // namespace
} // namespace embr::test
