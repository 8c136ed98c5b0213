// NiBltSource: names, the global list, renderer data and the stream form.
#include "engine/main/NiBltSource.h"
#include "engine/main/NiPictureConverter.h"
#include "engine/main/NiRenderer.h"
#include "engine/main/NiStream.h"
#include "engine/system/NiFile.h"
#include <cstring>

// Holds an image named by file or given as pixel data, and hands it to the renderer. The named and
// pixel-data constructors delegate to the default one, so a source is on the global list before
// its contents are set, and the destructor takes it off. Loading takes two steps: LoadBinary reads
// the name or queues a link, then LinkObject fetches the pixel data and asks the renderer for its
// own data. A file name outranks pixel data on saving, so RegisterStreamables and SaveBinary must
// test it alike.
NiImplementRTTI(NiBltSource, NiObject);

NiBltSource *NiBltSource::ms_pkHead = nullptr;
NiBltSource *NiBltSource::ms_pkTail = nullptr;
NiCriticalSection NiBltSource::ms_kListLock;

NiBltSource::NiBltSource()
    : m_pcFileName(nullptr), m_pcPlatformFileName(nullptr), m_pkRendererData(nullptr), m_pkPrev(nullptr), m_pkNext(nullptr), m_bLinkPending(false)
{
    AddToList();
}

NiBltSource::NiBltSource(const char *_pcFileName) : NiBltSource()
{
    SetFileName(_pcFileName);
}

NiBltSource::NiBltSource(NiPixelData *_pkPixelData) : NiBltSource()
{
    m_spPixelData = _pkPixelData;
}

NiBltSource::~NiBltSource()
{
    delete[] m_pcFileName;
    delete[] m_pcPlatformFileName;
    delete m_pkRendererData;
    RemoveFromList();
}

NiObject *NiBltSource::CreateObject()
{
    return new NiBltSource;
}

// Replaces both names with fresh copies; null leaves both null. The argument must not be
// m_pcFileName itself, because the old buffers are freed before the copy is made.
void NiBltSource::SetFileName(const char *_pcFileName)
{
    delete[] m_pcFileName;
    delete[] m_pcPlatformFileName;
    m_pcFileName = m_pcPlatformFileName = nullptr;
    if (!_pcFileName)
        return;
    size_t uiLength = std::strlen(_pcFileName);
    m_pcFileName = new char[uiLength + 1];
    std::memcpy(m_pcFileName, _pcFileName, uiLength + 1);
    m_pcPlatformFileName = NiPictureConverter::ToPlatformFileName(_pcFileName);
}

void NiBltSource::SetRendererData(RendererData *_pkData)
{
    // Setting the object already held must not delete it, or the member would be left pointing at
    // freed memory.
    if (_pkData != m_pkRendererData)
        delete m_pkRendererData;
    m_pkRendererData = _pkData;
}

void NiBltSource::AddToList()
{
    NiCriticalSectionLock kLock(ms_kListLock);
    // Appending at the tail keeps the list in order of construction.
    m_pkPrev = ms_pkTail;
    m_pkNext = nullptr;
    if (ms_pkTail)
        ms_pkTail->m_pkNext = this;
    else
        ms_pkHead = this;
    ms_pkTail = this;
}

void NiBltSource::RemoveFromList()
{
    NiCriticalSectionLock kLock(ms_kListLock);
    // A missing neighbour means this was an end of the list, so the head or tail moves instead.
    // Removing the sole entry leaves both null.
    if (m_pkPrev)
        m_pkPrev->m_pkNext = m_pkNext;
    else
        ms_pkHead = m_pkNext;
    if (m_pkNext)
        m_pkNext->m_pkPrev = m_pkPrev;
    else
        ms_pkTail = m_pkPrev;
    m_pkPrev = m_pkNext = nullptr;
}

ui32x NiBltSource::GetWidth() const
{
    if (m_pkRendererData)
        return m_pkRendererData->GetWidth();
    return m_spPixelData ? m_spPixelData->GetWidth(0) : 0;
}

ui32x NiBltSource::GetHeight() const
{
    if (m_pkRendererData)
        return m_pkRendererData->GetHeight();
    return m_spPixelData ? m_spPixelData->GetHeight(0) : 0;
}

void NiBltSource::LoadBinary(NiStream &_rkStream)
{
    NiObject::LoadBinary(_rkStream);
    ui8x ucExternal = 0;
    _rkStream.ReadUInt8(ucExternal);
    if (ucExternal)
    {
        char *pcName = _rkStream.LoadCString();
        SetFileName(pcName);
        delete[] pcName;
        if (!m_pcFileName)
            return;
        // The first place the stream's search path offers that opens becomes the name opened.
        FileSearchPath &rkPath = _rkStream.GetSearchPath();
        rkPath.SetSoughtName(m_pcFileName);
        // The stream's search path is shared by every name of the load: start at its first candidate.
        rkPath.Reset();
        char acCandidate[FileSearchPath::PATH_SIZE];
        // If no candidate opens, the platform name that SetFileName made stays in place.
        while (rkPath.NextCandidatePath(acCandidate, sizeof(acCandidate)))
        {
            if (NiFile::Access(acCandidate, NiFile::READ_ONLY))
            {
                size_t uiLength = std::strlen(acCandidate);
                delete[] m_pcPlatformFileName;
                m_pcPlatformFileName = new char[uiLength + 1];
                std::memcpy(m_pcPlatformFileName, acCandidate, uiLength + 1);
                break;
            }
        }
        return;
    }
    ui8x ucHasPixels = 0;
    _rkStream.ReadUInt8(ucHasPixels);
    if (ucHasPixels)
    {
        _rkStream.ReadLinkID();
        // Only the link is queued here; the flag tells LinkObject that one is waiting for this
        // source.
        m_bLinkPending = true;
    }
}

void NiBltSource::LinkObject(NiStream &_rkStream)
{
    NiObject::LinkObject(_rkStream);
    // Links are consumed in the order they were queued: only a source that read one takes one.
    if (m_bLinkPending)
        m_spPixelData = _rkStream.GetObjectFromLinkIDAs<NiPixelData>();
    m_bLinkPending = false;
    if (NiRenderer *pkRenderer = NiRenderer::GetRenderer())
        pkRenderer->CreateBltSourceRendererData(this);
}

bool NiBltSource::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiObject::RegisterStreamables(_rkStream))
        return false;
    // The pixel data is registered only when SaveBinary will write a link to it, that is, when
    // there is no file name.
    if (!m_pcFileName && m_spPixelData)
        m_spPixelData->RegisterStreamables(_rkStream);
    return true;
}

void NiBltSource::SaveBinary(NiStream &_rkStream)
{
    NiObject::SaveBinary(_rkStream);
    if (m_pcFileName)
    {
        _rkStream.WriteUInt8(1);
        _rkStream.SaveCString(m_pcFileName);
        return;
    }
    // Without a name the form is a 0 byte, a byte telling whether pixel data follows, then its
    // link, as LoadBinary reads it.
    _rkStream.WriteUInt8(0);
    _rkStream.WriteUInt8(m_spPixelData ? 1 : 0);
    if (m_spPixelData)
        _rkStream.SaveLinkID(m_spPixelData);
}

void NiBltSource::GetViewerStrings(NiViewerStringsArray *_pkStrings)
{
    NiObject::GetViewerStrings(_pkStrings);
    _pkStrings->Add(NiGetViewerStringHeader(NiBltSource::ms_RTTI.GetName()));
}
