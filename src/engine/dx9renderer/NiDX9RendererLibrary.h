// The Direct3D 9 renderer library's steps of the engine's start-up and shutdown (pools, tables,
// the shader factory, the program creators and their registry, the renderer pixel formats), and
// the link of the shader system to the renderer that is created (and its unlink).
#pragma once
#include "engine/main/NiPixelLayout.h"
#include "engine/system/NiSystem.h"

class NiDX9Renderer;

// Each runs once until the other runs.
void NiDX9RendererLibraryStartup();
void NiDX9RendererLibraryShutdown();
bool NiDX9RendererLibraryIsStarted();

// Passes, texture stages, stage-state groups, program creators and render-state groups take
// the renderer, its device and its cache; the cache starts with its initial states; the
// shader factory takes the renderer; the program factory is made when missing.
void NiDX9RendererLink(NiDX9Renderer *_pkRenderer);
// The shader factory empties its cache and forgets the renderer, the holders let go of it,
// the program factory goes.
void NiDX9RendererUnlink(NiDX9Renderer *_pkRenderer);

// The nine pixel layouts of the renderer's device formats, made at the library's start.
constexpr ui32x NI_DX9_PIXEL_LAYOUT_COUNT = 9;
const NiPixelLayout &NiDX9GetRendererPixelLayout(ui32x _uiIndex);

inline NiLibraryRegistrar<NI_LIBRARY_DX9RENDERER, &NiDX9RendererLibraryStartup, &NiDX9RendererLibraryShutdown> NiDX9LibraryRegistrar;
