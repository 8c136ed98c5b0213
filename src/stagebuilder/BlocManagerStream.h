// The bloc banks' scene streams: each one, when its background load ends, starts the next
// stream of its chain from its own worker thread, so the banks load one after another while
// the main thread goes on. The streams of a chain share one texture palette that prefers a
// ".dds" file to the ".tga" the scenes name.
#pragma once
#include "engine/main/NiDefaultTexturePalette.h"
#include "engine/main/NiStream.h"
#include "stagebuilder/NiStaticString.h"

class BlocManagerStream : public NiStream
{
public:
    BlocManagerStream();
    ~BlocManagerStream() override;

    // Set on the main thread before the chain's first load begins.
    void fnSetNext(BlocManagerStream *_poNext, const char *_szFile);
    BlocManagerStream *fnGetNext() const { return m_poNext; }
    const char *fnGetNextFile() const { return m_szNextFile.c_str(); }

    // Runs on this stream's worker thread, whether the load succeeded or not.
    void OnBackgroundLoadEnd() override;

private:
    BlocManagerStream *m_poNext; // not owned
    NiStaticString m_szNextFile;
};

class BlocDdsTexturePalette : public NiDefaultTexturePalette
{
public:
    BlocDdsTexturePalette() : NiDefaultTexturePalette(false) {}

    // A miss on a ".tga" name loads the ".dds" of the same stem, or else the ".tga" itself,
    // and stores it under the name asked for. Any other miss gives null.
    NiTexturePtr GetTexture(const char *_pcName, NiTexture *_pkSkip) override;
};
typedef NiPointer<BlocDdsTexturePalette> BlocDdsTexturePalettePtr;
