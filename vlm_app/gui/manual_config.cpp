// The remembered manual format: "manual_profile.json" in the per-user folder, and its restore at
// start-up into the autoload profile.
#include "vlm_app/gui/app.hpp"
#include "vlm_app/gui/forms.hpp"
#include "vlm_app/gui/paths.hpp"

#include "vlm_app/platform/fileio.hpp"

#include <filesystem>

namespace vlm::gui {

Json App::_build_manual_profile(const Json& values) { return gui::_build_manual_profile(values); }

std::string App::_manual_config_path() const { return user_folder() + "/manual_profile.json"; }

void App::_save_manual_config(const Json& values) {
    try {
        const std::string path = _manual_config_path();
        fileio::make_parent_folder(path);
        Json doc = Json::object();
        doc["values"] = values;
        doc["remember"] = true;
        write_private_file(path, json::dump(doc, -1));
    } catch (const std::exception& e) {
        _debug(std::string("[手动配置保存失败] ") + e.what());
    }
}

std::optional<Json> App::_load_manual_config() {
    const std::string path = _manual_config_path();
    bool unreadable = false;
    std::optional<Json> doc = read_remembered(path, unreadable);
    // What the window writes always holds the values as a map; anything else was not written here.
    if (doc && !json::get(*doc, "values").is_object()) {
        set_aside(path);
        doc.reset();
        unreadable = true;
    }
    if (unreadable) _lost_settings.push_back(LOST_MANUAL_FORMAT);
    return doc;
}

void App::_delete_manual_config() {
    try {
        const std::string path = _manual_config_path();
        if (fileio::is_regular_file(path)) std::filesystem::remove(path);
    } catch (const std::exception&) {
    }
}

void App::_restore_manual_config() {
    std::optional<Json> cfg = _load_manual_config();
    if (!cfg) return;
    const Json& values = json::get(*cfg, "values");
    _manual_form_values = values.is_object() ? values : Json::object();
    _manual_remember = true;
    // A remembered template is the format source at start; the manual format stays remembered and
    // fills the form when the user turns to it.
    if (_tpl_locked) return;
    input_mode.set("manual");
    _set_input_mode();
    _update_profile_box();
    _refresh_wizard();
    _refresh_manual_status();
}

void App::_use_remembered_manual() {
    if (!_manual_remember || _manual_filled) return;
    try {
        // Remembered values the profile reader would refuse build nothing; the form shows them.
        const Json profile = _build_manual_profile(_manual_form_values);
        const std::string path = temp_folder() + "/vlm_manual_profile_autoload.json";
        write_private_file(path, json::dump(profile, 2));
        manual_profile_path = path;
        _manual_filled = true;
        profile_path.set(path);
        _profile_confirmed = true;
    } catch (const std::exception& e) {
        _debug(std::string("[手动配置自动载入失败] ") + e.what());
    }
}

}  // namespace vlm::gui
