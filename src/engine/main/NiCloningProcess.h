// The state of one cloning pass: original -> clone, the objects already processed, and how
// names are copied.
#pragma once
#include "engine/main/NiTMap.h"
#include "platform/Types.h"

class NiObject;

class NiCloningProcess
{
public:
    enum CopyType
    {
        COPY_NONE = 0,   // names are not copied
        COPY_EXACT = 1,  // names are copied as they are
        COPY_UNIQUE = 2, // names are copied with the append character added
    };

    // The process-wide default copy type and the append character "$".
    NiCloningProcess();
    NiCloningProcess(const NiCloningProcess &) = delete;
    NiCloningProcess &operator=(const NiCloningProcess &) = delete;

    // The clone of an original made in this pass; false (clone untouched) when there is none.
    bool GetClone(NiObject *_pkOriginal, NiObject *&_rpkClone) const { return m_kCloneMap.GetAt(_pkOriginal, _rpkClone); }
    bool IsProcessed(NiObject *_pkObject) const
    {
        bool b = false;
        return m_kProcessMap.GetAt(_pkObject, b) && b;
    }

    // 0 at start; game code sets 1 around its clones.
    static CopyType GetDefaultCopyType();
    static void SetDefaultCopyType(CopyType _eCopyType);

    NiTMap<NiObject *, NiObject *> m_kCloneMap;
    NiTMap<NiObject *, bool> m_kProcessMap;
    CopyType m_eCopyType;
    char m_cAppendChar;
};
