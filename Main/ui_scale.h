#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QString>

#include <array>

class QPlainTextEdit;
class QWidget;

// The interface zoom of this computer, and the layout helpers that keep
// windows and text boxes usable at every zoom.
namespace ui_scale {

inline constexpr std::array<double, 8> SCALES = {0.8, 0.9, 1.0, 1.1, 1.25, 1.5, 1.75, 2.0};
inline constexpr double DEFAULT_SCALE = 1.0;
inline constexpr char SCALE_KEY[] = "interfejs/powiekszenie";
// Room left around a fitted window for its frame and title bar.
inline constexpr QSize FRAME_MARGIN(16, 48);

// The stored factor, always one of SCALES.
double load_scale();
// Throws config::IoError when the settings file cannot be written.
void save_scale(double scale);
// Sets QT_SCALE_FACTOR from the stored factor unless it is set already;
// must run before the application object exists.
void apply_scale();
QString scale_label(double scale);

// Shrinks a window to the available area of its screen and centres it.
void fit_to_screen(QWidget* widget);
void set_visible_lines(QPlainTextEdit* edit, int lines);

// The wait cursor for one scope.
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// The geometry behind the two helpers above, free of any screen or widget.
QSize bounded_size(QSize size, QSize available);
QPoint centred_position(QSize frame, QRect available);
int visible_lines_height(int lineSpacing, double documentMargin, int frameWidth, int lines);

} // namespace ui_scale
