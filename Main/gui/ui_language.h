#pragma once

// The language of what Qt itself shows: its buttons, dialogs, context menus
// and the month names of the date fields.
namespace ui_language {

// Makes Polish (Poland) the default locale of every widget created after it
// and installs Qt's own Polish translation from the system's Qt
// translations. Stored values keep their fixed forms ("yyyy-MM-dd"). Needs
// the application object; false when the translation is not installed, so
// that Qt's own texts stay English.
bool apply_polish();

} // namespace ui_language
