// Menus and commands in libsimhost, as X-Plane keeps them: the Plugins menu and what a plug-in
// hangs on it, check marks, picks calling the menu's handler; commands a plug-in makes, their
// handlers and the phases of a press.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simhost.h"

namespace {

using Entries = std::vector<std::pair<std::string, XPLMMenuCheck>>;

Entries entries() {
    Entries out;
    for (const simhost::MenuEntry& e : simhost::menu_entries()) out.emplace_back(e.path, e.check);
    return out;
}

std::vector<std::string> g_calls;
char g_menu_ref[] = "menu";
char g_first_ref[] = "first";
char g_second_ref[] = "second";

void record_pick(void* menu_ref, void* item_ref) {
    g_calls.push_back(std::string("pick ") + static_cast<const char*>(menu_ref) + " " +
                      static_cast<const char*>(item_ref));
}

class MenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        simhost::reset();
        g_calls.clear();
    }
    // "Tool" in the Plugins menu with the items "First" and "Second".
    static XPLMMenuID make_tool_menu(XPLMMenuHandler_f handler = record_pick) {
        XPLMMenuID plugins = XPLMFindPluginsMenu();
        const int item = XPLMAppendMenuItem(plugins, "Tool", nullptr, 0);
        XPLMMenuID menu = XPLMCreateMenu("Tool", plugins, item, handler, g_menu_ref);
        XPLMAppendMenuItem(menu, "First", g_first_ref, 0);
        XPLMAppendMenuItem(menu, "Second", g_second_ref, 0);
        return menu;
    }
};

TEST_F(MenuTest, ASubmenuOfPluginsIsListedByPathAndPickedThroughItsHandler) {
    EXPECT_NE(XPLMFindPluginsMenu(), nullptr);
    EXPECT_TRUE(entries().empty()) << "the Plugins menu starts empty";
    XPLMMenuID menu = make_tool_menu();
    ASSERT_NE(menu, nullptr);
    XPLMCheckMenuItem(menu, 1, xplm_Menu_Checked);
    XPLMCheckMenuItem(menu, 0, xplm_Menu_Unchecked);
    EXPECT_EQ(entries(), (Entries{{"Tool/First", xplm_Menu_Unchecked}, {"Tool/Second", xplm_Menu_Checked}}));

    EXPECT_EQ(simhost::pick_menu_item("Tool/Second"), simhost::MenuPick::ok);
    EXPECT_EQ(simhost::pick_menu_item("Tool/First"), simhost::MenuPick::ok);
    EXPECT_EQ(g_calls, (std::vector<std::string>{"pick menu second", "pick menu first"}));
    for (const char* path : {"Tool", "Tool/Third", "First", "Tool/First/", ""}) {
        EXPECT_EQ(simhost::pick_menu_item(path), simhost::MenuPick::no_item) << path;
    }
    EXPECT_EQ(g_calls.size(), 2u);
}

TEST_F(MenuTest, AMenuWithoutAHandlerCannotBePicked) {
    make_tool_menu(nullptr);
    EXPECT_EQ(simhost::pick_menu_item("Tool/First"), simhost::MenuPick::no_handler);
}

TEST_F(MenuTest, WhatTheSimulatorRefuses) {
    XPLMMenuID plugins = XPLMFindPluginsMenu();
    const int item = XPLMAppendMenuItem(plugins, "Tool", nullptr, 0);
    ASSERT_EQ(item, 0);
    // A title is needed even where it does not show; a parent item must exist and be free.
    EXPECT_EQ(XPLMCreateMenu("", plugins, item, record_pick, nullptr), nullptr);
    EXPECT_EQ(XPLMCreateMenu(nullptr, plugins, item, record_pick, nullptr), nullptr);
    EXPECT_EQ(XPLMCreateMenu("Tool", plugins, 1, record_pick, nullptr), nullptr);
    EXPECT_EQ(XPLMCreateMenu("Tool", plugins, -1, record_pick, nullptr), nullptr);
    ASSERT_NE(XPLMCreateMenu("Tool", plugins, item, record_pick, nullptr), nullptr);
    EXPECT_EQ(XPLMCreateMenu("Again", plugins, item, record_pick, nullptr), nullptr);
    // Appending to something that is not a menu answers a negative index.
    int not_a_menu = 0;
    EXPECT_LT(XPLMAppendMenuItem(&not_a_menu, "Item", nullptr, 0), 0);
    EXPECT_LT(XPLMAppendMenuItem(nullptr, "Item", nullptr, 0), 0);
    // Out-of-range items and unknown check states change nothing.
    XPLMCheckMenuItem(plugins, 7, xplm_Menu_Checked);
    XPLMCheckMenuItem(plugins, 0, 9);
    XPLMRemoveMenuItem(plugins, 7);
    EXPECT_TRUE(entries().empty()) << "only the empty submenu's item, which is not listed";
}

TEST_F(MenuTest, DestroyingAndRemovingTakeTheMenuAway) {
    XPLMMenuID menu = make_tool_menu();
    XPLMRemoveMenuItem(menu, 0);  // the items below move up
    EXPECT_EQ(entries(), (Entries{{"Tool/Second", xplm_Menu_NoCheck}}));
    XPLMCheckMenuItem(menu, 0, xplm_Menu_Checked);
    EXPECT_EQ(entries(), (Entries{{"Tool/Second", xplm_Menu_Checked}}));

    XPLMDestroyMenu(menu);
    // Its item stays in the Plugins menu, as a plain item, until removed.
    EXPECT_EQ(entries(), (Entries{{"Tool", xplm_Menu_NoCheck}}));
    EXPECT_LT(XPLMAppendMenuItem(menu, "Late", nullptr, 0), 0) << "a destroyed menu is no menu";
    XPLMRemoveMenuItem(XPLMFindPluginsMenu(), 0);
    EXPECT_TRUE(entries().empty());
    XPLMDestroyMenu(XPLMFindPluginsMenu());  // not the plug-in's to destroy
    EXPECT_GE(XPLMAppendMenuItem(XPLMFindPluginsMenu(), "Still", nullptr, 0), 0);
}

TEST_F(MenuTest, ResetLeavesABarePluginsMenu) {
    XPLMMenuID menu = make_tool_menu();
    simhost::reset();
    EXPECT_TRUE(entries().empty());
    EXPECT_LT(XPLMAppendMenuItem(menu, "Late", nullptr, 0), 0);
}

// ---- Commands ----

struct Handled {
    std::string who;
    XPLMCommandRef command;
    XPLMCommandPhase phase;
};
std::vector<Handled> g_handled;
int g_answer_before = 1;

int before_handler(XPLMCommandRef command, XPLMCommandPhase phase, void* refcon) {
    g_handled.push_back({static_cast<const char*>(refcon), command, phase});
    return g_answer_before;
}
int after_handler(XPLMCommandRef command, XPLMCommandPhase phase, void* refcon) {
    g_handled.push_back({static_cast<const char*>(refcon), command, phase});
    return 1;
}

std::vector<std::string> handled_text() {
    std::vector<std::string> out;
    for (const Handled& h : g_handled) out.push_back(h.who + " " + std::to_string(h.phase));
    return out;
}

class CommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        simhost::reset();
        g_handled.clear();
        g_answer_before = 1;
    }
};

char g_a[] = "a";
char g_b[] = "b";

TEST_F(CommandTest, CreateMakesOneCommandPerNameAndKeepsTheFirstDescription) {
    XPLMCommandRef made = XPLMCreateCommand("tool/toggle", "Toggle the tool");
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(XPLMFindCommand("tool/toggle"), made);
    EXPECT_EQ(XPLMCreateCommand("tool/toggle", "Something else"), made);
    EXPECT_EQ(simhost::command_description("tool/toggle"), "Toggle the tool");
    // The simulator's own command comes back as it is.
    EXPECT_EQ(XPLMCreateCommand("sim/autopilot/heading", "Mine now"), XPLMFindCommand("sim/autopilot/heading"));
    EXPECT_EQ(simhost::command_description("sim/autopilot/heading"), "");
    EXPECT_EQ(XPLMCreateCommand("", "Nameless"), nullptr);
    EXPECT_EQ(XPLMCreateCommand(nullptr, "Nameless"), nullptr);
    simhost::reset();
    EXPECT_EQ(XPLMFindCommand("tool/toggle"), nullptr) << "gone with the run";
}

TEST_F(CommandTest, APressCallsEachHandlerWithBeginThenEndBeforeHandlersFirst) {
    XPLMCommandRef command = XPLMCreateCommand("tool/toggle", "Toggle the tool");
    XPLMRegisterCommandHandler(command, after_handler, 0, g_b);
    XPLMRegisterCommandHandler(command, before_handler, 1, g_a);
    EXPECT_EQ(simhost::command_handler_count("tool/toggle"), 2);
    ASSERT_TRUE(simhost::fire_command("tool/toggle"));
    EXPECT_EQ(handled_text(), (std::vector<std::string>{"a 0", "b 0", "a 2", "b 2"}));
    EXPECT_EQ(g_handled[0].command, command);
    XPLMCommandOnce(command);  // the plug-in's own press is the same press
    EXPECT_EQ(g_handled.size(), 8u);
    EXPECT_EQ(simhost::command_fire_count("tool/toggle"), 2);
    EXPECT_FALSE(simhost::fire_command("tool/none"));
}

TEST_F(CommandTest, ABeforeHandlerAnsweringZeroEndsThePhase) {
    XPLMCommandRef command = XPLMCreateCommand("tool/toggle", "Toggle the tool");
    XPLMRegisterCommandHandler(command, before_handler, 1, g_a);
    XPLMRegisterCommandHandler(command, after_handler, 0, g_b);
    g_answer_before = 0;
    simhost::fire_command("tool/toggle");
    EXPECT_EQ(handled_text(), (std::vector<std::string>{"a 0", "a 2"}));
}

TEST_F(CommandTest, UnregisterNeedsTheSameHandlerPlaceAndReference) {
    XPLMCommandRef command = XPLMCreateCommand("tool/toggle", "Toggle the tool");
    XPLMRegisterCommandHandler(command, before_handler, 1, g_a);
    XPLMUnregisterCommandHandler(command, before_handler, 0, g_a);
    XPLMUnregisterCommandHandler(command, before_handler, 1, g_b);
    XPLMUnregisterCommandHandler(command, after_handler, 1, g_a);
    EXPECT_EQ(simhost::command_handler_count("tool/toggle"), 1);
    XPLMUnregisterCommandHandler(command, before_handler, 1, g_a);
    EXPECT_EQ(simhost::command_handler_count("tool/toggle"), 0);
    simhost::fire_command("tool/toggle");
    EXPECT_TRUE(g_handled.empty());
    // Nothing is registered on a command that is not one, nor without a handler.
    int not_a_command = 0;
    XPLMRegisterCommandHandler(&not_a_command, before_handler, 1, g_a);
    XPLMRegisterCommandHandler(command, nullptr, 1, g_a);
    EXPECT_EQ(simhost::command_handler_count("tool/toggle"), 0);
}

}  // namespace
