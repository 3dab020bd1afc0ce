#pragma once
#include <functional>
// The design string: the whole design as one text (camera header, then every wall,
// floor, piece of furniture and lamp as an object token, joined by ':'), stored
// length-prefixed, LZW-coded and Base64-encoded (scene/codecs/DesignStringCodec.h). The program
// keeps one current design string; saving writes the scene into it, loading rebuilds
// the scene from it.
//
// Threads: saving and loading run on the render thread (loading from command code 4 or
// from the shell's render-thread steps). Other threads (the web client's workers, the
// co-design receiver, the shell's file commands) hand a design over with
// SetDesignStringAndLoad, and read it with
// GetDesignString; those calls take the design string's lock, so a reader never sees
// half a string. On the render thread g_designString may be used directly.
#include <string>

class CComPara;

// The current design string: "-1" no design, "" an empty design. Guarded by the lock
// of the calls below when other threads are about.
extern std::string g_designString;
// A setting that is only saved and restored with the design; 1 at start. Render thread.
extern int g_designHeaderValue;
// Set by the shell's save command when the next save should end with the notice
// "导出完成!"; cleared by ExecuteSaveDesign after sending it.
extern bool g_saveNoticePending;

// Any thread: copy or replace g_designString under its lock.
std::string GetDesignString();
void SetDesignString(std::string text);

// Render thread: writes the scene into g_designString. The header (view mode, the design
// view's trackball rotation, distance and centre, the walk-through eye, heading and
// pitch, g_designHeaderValue, g_wallHeight, the object count) is written only once the
// view link's manipulators exist. False, with g_designString unchanged, only when the
// text cannot be coded (see EncodeDesignString).
bool SaveDesignToString();
// SaveDesignToString; when it succeeded and g_saveNoticePending is set, the shell's
// notice 2 and the flag cleared. Always true.
bool ExecuteSaveDesign();

// Told, on the render thread and exactly once, whether a load rebuilt the scene: after
// the deferred rebuild ran, or false when the string was refused, nothing could be posted
// or a later load overtook it.
using LoadDone = std::function<void(bool)>;

// Any thread: posts command code 4, so the render thread loads g_designString in a later
// frame; nothing without a 3D view (`done` is then told false at once). Always true.
bool PostLoadDesign(LoadDone done = {});
// Any thread: g_designString = text, and a load of `text` posted as PostLoadDesign does.
// The record carries the text and puts it in place again when it runs, so a save of the
// scene into the design string in between (an autosave, a partner's snapshot) does not
// turn this load into a load of the old scene.
void SetDesignStringAndLoad(const std::string& text, LoadDone done = {});

// Any thread: whether ExecuteLoadDesign would build `stored`: "" (the empty design) or a
// string that decodes to a design text (a header before the first ':', then object
// tokens; a header that is not a design header passes only with objects after it).
// "-1" (no design) and every other string answer false, with a diagnostic line.
bool IsDesignString(const std::string& stored);

// Render thread: rebuilds the scene from g_designString.
// - The string is outside input: it is decoded and read whole first (IsDesignString),
//   and one that is no design answers false and changes nothing at all (scene, undo
//   list, downloads and design stamp stay).
// - Then the design stamp is renewed (unique for every load), undo, redo and the
//   download queue are cleared; no scene graph answers false here.
// - With a renderer, the progress text "正在加载户型, 请稍候" is put up and shown by the
//   frame being drawn, and the scene is rebuilt in the next frame, by the command record
//   this call posts (see ExecuteLoadDesignCommand); the answer is then true. Without a
//   renderer, or when nothing can be posted, the rebuild happens at once.
// - The rebuild: objects removed, price 0, then "" gives the empty design, anything else
//   the header's settings and camera and every object token in order (true). The view
//   ends in mode 0, g_designModified is set, and the design goes to co-design partners
//   when this side holds the right.
// - `done` learns the real outcome (the answer true only says a deferred rebuild is on
//   its way).
bool ExecuteLoadDesign(LoadDone done = {});
// Told on the render thread, at the end of a rebuild, how many object records of the
// design were left out (unusable records, and objects their class could not build);
// not called when every object was built. The shell tells the user. Replaces the last
// handler; an empty one tells nobody. Set it before the render thread starts, or on it.
using SkippedObjectsHandler = std::function<void(int skipped)>;
void SetSkippedObjectsHandler(SkippedObjectsHandler handler);

// Render thread: the command handler's step for code 4. The record a deferred load
// posted continues that load and answers how the rebuild went (a stale one, overtaken
// by a later load, does nothing and answers false); any other code-4 record is
// ExecuteLoadDesign.
bool ExecuteLoadDesignCommand(const CComPara& record);
