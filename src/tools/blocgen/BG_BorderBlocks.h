// The sample border blocks files: the templates of border objects for each environment kind.
#pragma once
#include "platform/Types.h"
#include <string>
#include <vector>

struct BG_SFile;

// The file of an environment kind 0 (field) to 5 (large city).
std::string BG_fn_oBorderBlocksXml(i32x _iKind);
// Appends the six files under "Blocs/Borders/", by the names the stage build reads.
void BG_fn_vAddBorderBlocksFiles(std::vector<BG_SFile> &_rvecFiles);
