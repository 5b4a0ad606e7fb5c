#include "ipad/popup_controls.h"

namespace corvisk {

bool IpadPopupControls::create(XPLMMenuHandler_f menu_handler, XPLMCommandCallback_f command_handler) {
    release();
    XPLMMenuID plugins = XPLMFindPluginsMenu();
    plugins_item_ = XPLMAppendMenuItem(plugins, kIpadMenuName, nullptr, 0);
    if (plugins_item_ >= 0) menu_ = XPLMCreateMenu(kIpadMenuName, plugins, plugins_item_, menu_handler, nullptr);
    if (menu_) show_item_ = XPLMAppendMenuItem(menu_, kShowIpadItemName, nullptr, 0);
    XPLMCommandRef command = show_item_ >= 0 ? XPLMCreateCommand(kToggleIpadCommand, kToggleIpadDescription) : nullptr;
    if (!command) {
        release();
        return false;
    }
    XPLMCheckMenuItem(menu_, show_item_, xplm_Menu_Unchecked);
    checked_ = false;
    XPLMRegisterCommandHandler(command, command_handler, 1, nullptr);
    command_ = command;
    command_handler_ = command_handler;
    return true;
}

void IpadPopupControls::release() {
    // The command itself stays: commands belong to no plug-in, and a key bound to it must not
    // break. Only our handler goes.
    if (command_ && command_handler_) XPLMUnregisterCommandHandler(command_, command_handler_, 1, nullptr);
    command_ = nullptr;
    command_handler_ = nullptr;
    if (menu_) XPLMDestroyMenu(menu_);
    menu_ = nullptr;
    show_item_ = -1;
    if (plugins_item_ >= 0) XPLMRemoveMenuItem(XPLMFindPluginsMenu(), plugins_item_);
    plugins_item_ = -1;
    checked_ = false;
}

void IpadPopupControls::show_checked(bool checked) {
    if (!menu_ || show_item_ < 0 || checked == checked_) return;
    XPLMCheckMenuItem(menu_, show_item_, checked ? xplm_Menu_Checked : xplm_Menu_Unchecked);
    checked_ = checked;
}

}  // namespace corvisk
