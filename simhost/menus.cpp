// Menus: the Plugins menu the simulator makes at start, the submenus and items a plug-in adds to
// it, their check marks, and a pilot's pick calling the menu's handler.
#include <memory>
#include <string_view>

#include "state.h"

using simhost::detail::guarded;
using simhost::detail::guarded_void;
using simhost::detail::Menu;
using simhost::detail::MenuItem;
using simhost::detail::state;

namespace {

Menu* live_menu(const void* handle) {
    if (!handle) return nullptr;
    simhost::detail::State& s = state();
    if (s.menu_handles.count(handle) == 0) return nullptr;
    auto* menu = static_cast<Menu*>(const_cast<void*>(handle));
    return menu->alive ? menu : nullptr;
}

Menu* new_menu(simhost::detail::State& s, std::string name) {
    s.menu_store.push_back(std::make_unique<Menu>());
    Menu* menu = s.menu_store.back().get();
    menu->name = std::move(name);
    s.menu_handles.insert(menu);
    return menu;
}

// A destroyed menu takes its submenus with it; the item it hung on stays, as an item.
void destroy(Menu& menu) {
    menu.alive = false;
    for (MenuItem& item : menu.items) {
        if (item.submenu) destroy(*item.submenu);
        item.submenu = nullptr;
    }
    if (menu.parent) {
        for (MenuItem& item : menu.parent->items) {
            if (item.submenu == &menu) item.submenu = nullptr;
        }
    }
}

void collect(const Menu& menu, const std::string& prefix, std::vector<simhost::MenuEntry>& out) {
    for (const MenuItem& item : menu.items) {
        const std::string path = prefix.empty() ? item.name : prefix + '/' + item.name;
        if (item.submenu) {
            collect(*item.submenu, path, out);
        } else {
            out.push_back({path, item.check});
        }
    }
}

// The listed item of this path and the menu holding it.
std::pair<Menu*, MenuItem*> find_item(Menu& menu, std::string_view path) {
    const std::size_t slash = path.find('/');
    const std::string_view head = path.substr(0, slash);
    for (MenuItem& item : menu.items) {
        if (item.name != head) continue;
        if (slash == std::string_view::npos) {
            if (!item.submenu) return {&menu, &item};
        } else if (item.submenu) {
            std::pair<Menu*, MenuItem*> found = find_item(*item.submenu, path.substr(slash + 1));
            if (found.second) return found;
        }
    }
    return {nullptr, nullptr};
}

}  // namespace

extern "C" {

XPLM_API XPLMMenuID XPLMFindPluginsMenu(void) {
    return guarded<XPLMMenuID>(nullptr, [] { return static_cast<XPLMMenuID>(state().plugins_menu); });
}

XPLM_API XPLMMenuID XPLMCreateMenu(const char* inName, XPLMMenuID inParentMenu, int inParentItem,
                                   XPLMMenuHandler_f inHandler, void* inMenuRef) {
    return guarded<XPLMMenuID>(nullptr, [&]() -> XPLMMenuID {
        // The SDK asks for a title even where none shows; without one the menu is not made.
        if (!inName || !*inName) return nullptr;
        simhost::detail::State& s = state();
        Menu* parent = nullptr;
        if (inParentMenu) {
            parent = live_menu(inParentMenu);
            if (!parent || inParentItem < 0 || inParentItem >= static_cast<int>(parent->items.size())) return nullptr;
            // One submenu per item: a second would leave the first unreachable.
            if (parent->items[static_cast<std::size_t>(inParentItem)].submenu) return nullptr;
        }
        Menu* menu = new_menu(s, inName);
        menu->handler = inHandler;
        menu->menu_ref = inMenuRef;
        menu->parent = parent;
        if (parent) parent->items[static_cast<std::size_t>(inParentItem)].submenu = menu;
        return menu;
    });
}

XPLM_API void XPLMDestroyMenu(XPLMMenuID inMenuID) {
    guarded_void([&] {
        Menu* menu = live_menu(inMenuID);
        // The Plugins menu is the simulator's, not the plug-in's.
        if (menu && menu != state().plugins_menu) destroy(*menu);
    });
}

XPLM_API int XPLMAppendMenuItem(XPLMMenuID inMenu, const char* inItemName, void* inItemRef, int) {
    return guarded(-1, [&] {
        Menu* menu = live_menu(inMenu);
        if (!menu || !inItemName) return -1;
        menu->items.push_back(MenuItem{inItemName, inItemRef, xplm_Menu_NoCheck, nullptr});
        return static_cast<int>(menu->items.size()) - 1;
    });
}

XPLM_API void XPLMRemoveMenuItem(XPLMMenuID inMenu, int inIndex) {
    guarded_void([&] {
        Menu* menu = live_menu(inMenu);
        if (!menu || inIndex < 0 || inIndex >= static_cast<int>(menu->items.size())) return;
        MenuItem& item = menu->items[static_cast<std::size_t>(inIndex)];
        // Its submenu has nowhere left to open from.
        if (item.submenu) destroy(*item.submenu);
        menu->items.erase(menu->items.begin() + inIndex);
    });
}

XPLM_API void XPLMCheckMenuItem(XPLMMenuID inMenu, int inIndex, XPLMMenuCheck inCheck) {
    guarded_void([&] {
        Menu* menu = live_menu(inMenu);
        if (!menu || inIndex < 0 || inIndex >= static_cast<int>(menu->items.size())) return;
        if (inCheck < xplm_Menu_NoCheck || inCheck > xplm_Menu_Checked) return;
        menu->items[static_cast<std::size_t>(inIndex)].check = inCheck;
    });
}

}  // extern "C"

namespace simhost {

namespace detail {

void reset_menus(State& s) {
    for (auto& menu : s.menu_store) menu->alive = false;
    s.plugins_menu = new_menu(s, "Plugins");
}

}  // namespace detail

std::vector<MenuEntry> menu_entries() {
    std::vector<MenuEntry> entries;
    if (detail::Menu* root = state().plugins_menu) collect(*root, "", entries);
    return entries;
}

MenuPick pick_menu_item(const std::string& path) {
    detail::Menu* root = state().plugins_menu;
    if (!root) return MenuPick::no_item;
    const auto [menu, item] = find_item(*root, path);
    if (!item) return MenuPick::no_item;
    if (!menu->handler) return MenuPick::no_handler;
    // Copied: the handler may change the menu it was picked from.
    const XPLMMenuHandler_f handler = menu->handler;
    void* const menu_ref = menu->menu_ref;
    void* const item_ref = item->item_ref;
    handler(menu_ref, item_ref);
    return MenuPick::ok;
}

}  // namespace simhost
