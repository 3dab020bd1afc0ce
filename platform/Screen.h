#pragma once
// The primary screen's size, as the in-view layout asks for it.
//
// Any thread. The width is read from the window system on the window thread (the first
// call there, and each later one) and kept for the other threads, which get the last
// value read, or 1024 while none was.
namespace Platform {

int PrimaryScreenWidth();

} // namespace Platform
