// Primitives of the Qt backend shared by its files.  Only platform/qt/ includes this.
#pragma once
#include <atomic>
#include <functional>

#include "../backend.h"

class QByteArray;
class QFont;
class QIODevice;
class QImage;
class QWidget;

// Runs fn later on the GUI thread, in the order of the calls.
void zpq_post_gui(std::function<void()> fn);
// Runs fn on the GUI thread and waits for it (runs at once on the GUI thread,
// after everything posted before).  The waiting thread handles no messages:
// use it only for short work, never for something that waits for the user.
void zpq_run_gui_sync(const std::function<void()>& fn);
// Runs fn on the backend's service thread (fonts, image codecs) and waits.
void zpq_run_service(const std::function<void()>& fn);
// Runs everything posted to the GUI thread so far (GUI thread only).
void zpq_drain_gui();
// The native widget of a window (GUI thread only); null before it exists.
QWidget* zpq_widget(ZpWindow w);
// Makes a press in any library window raise and activate it (GUI thread, once).
void zpq_watch_presses();

// Service thread: the picture in dev, read with Qt's reader of format, into
// *img.  A picture of more than ZP_MAX_LOAD_SIDE a side or more than limit
// pixels is refused on the size its header claims, before anything is
// decoded, and again on the size decoded.  ZP_FILE_OK, ZP_FILE_TOO_LARGE or
// ZP_FILE_NOT_PICTURE (codecs.cpp).
int zpq_read_bounded(QIODevice* dev, const QByteArray& format, uint64_t limit, QImage* img);

// The Qt font a font description makes (fonts.cpp; GUI or service thread).
QFont zpq_qfont(const ZpFontDesc& d);
