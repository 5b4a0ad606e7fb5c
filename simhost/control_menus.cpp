// Control verbs for what a pilot reaches without the cockpit: the Plugins menu (list it, pick an
// item) and commands (press and release one, as a bound key or button does).
#include <string>
#include <vector>

#include "control.h"
#include "simhost.h"

namespace simhost::control {
namespace {

std::string menu_list() {
    const std::vector<MenuEntry> entries = menu_entries();
    std::string text = std::to_string(entries.size());
    for (const MenuEntry& e : entries) text += ';' + e.path + " checked=" + (e.check == xplm_Menu_Checked ? "1" : "0");
    return text;
}

// A menu path may hold spaces ("Corvisk/Show iPad"): it is every word after the verb, one space
// between each.
std::string rest_of_line(const std::vector<std::string>& words) {
    std::string text;
    for (std::size_t i = 1; i < words.size(); ++i) text += (i > 1 ? " " : "") + words[i];
    return text;
}

}  // namespace

bool handle_menu_command(const std::vector<std::string>& words) {
    const std::string& verb = words[0];
    const std::size_t args = words.size() - 1;
    auto usage = [&](const char* text) { fail(std::string("usage: ") + text); };
    if (verb == "menus") {
        args ? usage("menus") : ok(menu_list());
    } else if (verb == "menu-pick") {
        if (!args) {
            usage("menu-pick PATH");
            return true;
        }
        switch (pick_menu_item(rest_of_line(words))) {
            case MenuPick::ok:
                ok("ok");
                break;
            case MenuPick::no_item:
                fail("no menu item");
                break;
            case MenuPick::no_handler:
                fail("no handler");
                break;
        }
    } else if (verb == "fire") {
        if (args != 1) {
            usage("fire COMMAND");
        } else {
            fire_command(words[1]) ? ok("ok") : fail("no command");
        }
    } else {
        return false;
    }
    return true;
}

}  // namespace simhost::control
