// Fuzz target: file names as scene files carry them, split into parts, joined again with a
// platform sub-directory, and turned into the candidate search paths, into buffers of the
// size the first byte chooses; and the same bytes read as lines.
#include "engine/system/NiBinaryStream.h"
#include "engine/system/NiFilename.h"
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{
class FuzzStream : public NiBinaryStream
{
public:
    FuzzStream(const uint8_t *_pucData, size_t _uiSize) : m_pucData(_pucData), m_uiSize(_uiSize) {}
    bool IsGood() const override { return true; }
    ui32x Read(void *_pvBuffer, ui32x _uiBytes) override
    {
        size_t uiCount = _uiBytes < m_uiSize - m_uiPos ? _uiBytes : m_uiSize - m_uiPos;
        std::memcpy(_pvBuffer, m_pucData + m_uiPos, uiCount);
        m_uiPos += uiCount;
        return ui32x(uiCount);
    }
    ui32x Write(const void *, ui32x) override { return 0; }

private:
    const uint8_t *m_pucData;
    size_t m_uiSize;
    size_t m_uiPos = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *_pucData, size_t _uiSize)
{
    if (_uiSize < 1)
        return 0;
    ui32x uiRoom = _pucData[0] + 1u;
    std::string kText(reinterpret_cast<const char *>(_pucData + 1), _uiSize - 1);
    size_t uiSplit = kText.find('|');
    std::string kPath = kText.substr(0, uiSplit);
    std::string kReference = uiSplit == std::string::npos ? std::string() : kText.substr(uiSplit + 1);

    // Exactly the room the first byte asks for, so that any write past it is caught.
    std::vector<char> kBuffer(uiRoom);
    NiFilename kName(kPath.c_str());
    kName.GetFullPath(kBuffer.data(), uiRoom);
    kName.SetPlatformSubDir(kReference.c_str());
    kName.GetFullPath(kBuffer.data(), uiRoom);

    FileSearchPath kSearch;
    kSearch.SetSoughtName(kPath.c_str());
    kSearch.SetReferenceFolder(kReference.c_str());
    while (kSearch.NextCandidatePath(kBuffer.data(), uiRoom))
    {
        if (std::strlen(kBuffer.data()) >= uiRoom)
            __builtin_trap();
    }

    FuzzStream kStream(_pucData + 1, _uiSize - 1);
    while (kStream.GetLine(kBuffer.data(), uiRoom) > 0)
    {
    }
    return 0;
}
