#pragma once
// How a pilot opens the virtual iPad where the aircraft's cockpit has no place for it: the Plugins
// menu "Corvisk" with its item "Show iPad", and the command "corvisk/ipad/toggle" for a key or a
// button. Made at start and taken down at stop (or when the record goes), so nothing of them
// outlives the plug-in's state.
#include "xplm.h"

namespace corvisk {

inline constexpr const char* kIpadMenuName = "Corvisk";
inline constexpr const char* kShowIpadItemName = "Show iPad";
inline constexpr const char* kToggleIpadCommand = "corvisk/ipad/toggle";
inline constexpr const char* kToggleIpadDescription = "Show or hide the Corvisk iPad";

class IpadPopupControls {
public:
    IpadPopupControls() = default;
    IpadPopupControls(const IpadPopupControls&) = delete;
    IpadPopupControls& operator=(const IpadPopupControls&) = delete;
    ~IpadPopupControls() { release(); }

    // Adds the menu and the command with its handler (called before the simulator's own). False,
    // with nothing left behind, when the simulator refuses any part.
    bool create(XPLMMenuHandler_f menu_handler, XPLMCommandCallback_f command_handler);
    void release();
    bool created() const { return command_ != nullptr; }

    // The item's check mark follows the pop-up; the simulator is told only of a change.
    void show_checked(bool checked);
    bool checked() const { return checked_; }

private:
    int plugins_item_ = -1;  // our "Corvisk" item in the Plugins menu
    XPLMMenuID menu_ = nullptr;
    int show_item_ = -1;
    XPLMCommandRef command_ = nullptr;
    XPLMCommandCallback_f command_handler_ = nullptr;
    bool checked_ = false;
};

}  // namespace corvisk
