// The engine side of the debug lines: one line geometry of the queue's 8096 vertices, lit by its
// vertex colours alone, that mirrors the queue and is drawn with the camera the display gives.
#pragma once
#include "engine/main/NiTriStrips.h"
#include "gameframework/GFDebug.h"

class GFDebugLineSet
{
public:
    // Makes Draw the debug display's line drawer.
    static void Install();
    // The drawer removed and the line set released, before the engine shuts down.
    static void Uninstall();

    // The line drawer: the queue copied into the line set, then the set drawn in one frame of the
    // camera's renderer (the current renderer when the camera has none).
    static void Draw(const GFDebugLineQueue &_rkQueue, NiCamera *_pkCamera);
    // The queue's vertices, colours and connection bytes copied into the line set, made on the
    // first call; the connection bytes past the queue's count are 0, so nothing stale is drawn.
    static NiLines *Fill(const GFDebugLineQueue &_rkQueue);
    // Null before the first fill and after Uninstall.
    static NiLines *GetLines();
};
