// Small core pieces: the object-group block of old scene files and the named
// reference-counted base of the shader constant maps.
#pragma once
#include "engine/main/NiRefObject.h"
#include "platform/Types.h"

// One block of memory shared by the objects of a group (files 5.0.0.6 to 10.1.0.113).
class NiObjectBlockGroup
{
public:
    explicit NiObjectBlockGroup(ui32x _uiSize = 0);
    ~NiObjectBlockGroup();
    NiObjectBlockGroup(const NiObjectBlockGroup &) = delete;
    NiObjectBlockGroup &operator=(const NiObjectBlockGroup &) = delete;

    // Replaces the buffer by one of the given size (none for 0); the fill pointer restarts.
    void SetSize(ui32x _uiSize);

    ui32x m_uiSize;
    ui8x *m_pucBuffer;
    ui8x *m_pucFill;
    ui32x m_uiUseCount;
};

// An NiRefObject with an owned name; an empty text gives no name.
class NiNamedRefObject : public NiRefObject
{
public:
    explicit NiNamedRefObject(const char *_pcName = nullptr);
    ~NiNamedRefObject() override;

    const char *GetName() const { return m_pcName; }
    void SetName(const char *_pcName);
    // 0 in the base; derived classes answer their own kind.
    virtual ui32x GetTypeCode() const;

private:
    char *m_pcName = nullptr;
};
