// The image of a file sent over a stream connection: a compressed chunk file holding the
// sender's path, the receiver's path and the bytes; and where a received file may be written.
#pragma once
#include "platform/Types.h"
#include <string>
#include <vector>

enum
{
    NET_FILE_CHUNK_SOURCE = 1,
    NET_FILE_CHUNK_TARGET = 2,
    NET_FILE_MAX_IMAGE = 0xC80000 // an image must fit the receiver's stream buffer
};

// Builds the compressed image; false when it would be too large to be received.
bool Net_fn_bBuildFileImage(const char *_szSource, const char *_szTarget, const ui8x *_pBytes, ui32x _uiCount,
                            std::vector<ui8x> &_roImage);
// Reads an image received from a peer; false for anything malformed. Never reads outside it.
bool Net_fn_bParseFileImage(const ui8x *_pImage, ui32x _uiSize, std::string &_roSource, std::string &_roTarget,
                            std::vector<ui8x> &_roBytes);
// The path below the receive folder for the peer's target path: its relative sub-path kept;
// an absolute path, a drive letter, a ".." component or an empty path is refused (false).
bool Net_fn_bMakeReceivePath(const std::string &_roFolder, const char *_szTarget, std::string &_roPath);
