// Screen textures: the growable rectangle array, drawing through the renderer, the stream
// form (rectangles, then the texturing property's link) and cloning.
#include "engine/main/NiScreenTexture.h"
#include "engine/main/NiCloningProcess.h"
#include "engine/main/NiRenderer.h"
#include "engine/main/NiStreamValues.h"
#include <cstring>

// Collects pixel rectangles that share one texturing property and passes them to the renderer as
// one object. The array grows by doubling, with the used count kept apart from the capacity so
// that emptied storage can be reused. Loading reads the rectangles and a link ID, and the property
// itself arrives later in LinkObject.
NiImplementRTTI(NiScreenTexture, NiObject);

namespace
{
// Six 16-bit values and four floats.
constexpr ui32x RECT_BYTES = 6 * 2 + 4 * 4;
} // namespace

NiScreenTexture::NiScreenTexture()
    : m_pkScreenRects(nullptr), m_uiMaxRects(0), m_uiNumRects(0), m_usChangeFlags(0), m_pvRendererData(nullptr)
{
}

// Delegates to the default constructor, so the array starts empty before the property is made.
NiScreenTexture::NiScreenTexture(NiTexture *_pkTexture) : NiScreenTexture()
{
    m_spTexProp = new NiTexturingProperty;
    m_spTexProp->AssignBaseTexture(_pkTexture);
    m_spTexProp->SetBaseClampMode(NiTexturingProperty::CLAMP_S_CLAMP_T);
}

NiScreenTexture::~NiScreenTexture()
{
    NiRenderer::RemoveScreenTextureRendererData(this);
    delete[] m_pkScreenRects;
}

ui32x NiScreenTexture::AppendRectangle(i16x _sTop, i16x _sLeft, ui16x _usWidth, ui16x _usHeight, ui16x _usTexTop, ui16x _usTexLeft,
                                       const NiColorA &_rkColor)
{
    // Also true for a new object, where both are 0. The capacity runs 1, 2, 4, 8: a third
    // rectangle finds 2 of 2 used, moves the array to 4 entries and gets index 2. Growth frees the
    // old array, so references from GetScreenRect do not survive it.
    if (m_uiNumRects == m_uiMaxRects)
    {
        ui32x uiCapacity = m_uiMaxRects ? m_uiMaxRects * 2 : 1;
        ScreenRect *pkNew = new ScreenRect[uiCapacity];
        if (m_uiNumRects)
            std::memcpy(static_cast<void *>(pkNew), m_pkScreenRects, sizeof(ScreenRect) * m_uiNumRects);
        delete[] m_pkScreenRects;
        m_pkScreenRects = pkNew;
        m_uiMaxRects = uiCapacity;
    }
    // The values follow the order of the fields in ScreenRect; reordering the struct would
    // silently mix them up.
    m_pkScreenRects[m_uiNumRects] = {_sTop, _sLeft, _usWidth, _usHeight, _usTexTop, _usTexLeft, _rkColor};
    return m_uiNumRects++;
}

void NiScreenTexture::Draw(NiRenderer *_pkRenderer)
{
    if (_pkRenderer)
        _pkRenderer->RenderScreenTexture(this);
}

void NiScreenTexture::LoadBinary(NiStream &_rkStream)
{
    NiObject::LoadBinary(_rkStream);
    ui32x uiCount = 0;
    // The count is checked against 28 bytes per rectangle before anything is allocated or freed.
    if (!_rkStream.ReadUInt32(uiCount) || !_rkStream.CheckCount(uiCount, RECT_BYTES))
        return;
    delete[] m_pkScreenRects;
    m_pkScreenRects = uiCount ? new ScreenRect[uiCount] : nullptr;
    // A loaded array is exactly full, so the next append reallocates: 3 loaded rectangles grow to
    // a capacity of 6.
    m_uiMaxRects = m_uiNumRects = uiCount;
    for (ui32x ui = 0; ui < uiCount; ui++)
    {
        ScreenRect &rkRect = m_pkScreenRects[ui];
        ui16x us = 0;
        _rkStream.ReadUInt16(us);
        // Positions are signed but travel as unsigned 16-bit values: -5 is written as 65531 and
        // becomes -5 again here.
        rkRect.m_sPixTop = i16x(us);
        _rkStream.ReadUInt16(us);
        rkRect.m_sPixLeft = i16x(us);
        _rkStream.ReadUInt16(rkRect.m_usPixWidth);
        _rkStream.ReadUInt16(rkRect.m_usPixHeight);
        _rkStream.ReadUInt16(rkRect.m_usTexTop);
        _rkStream.ReadUInt16(rkRect.m_usTexLeft);
        NiReadColorA(_rkStream, rkRect.m_kColor);
    }
    _rkStream.ReadLinkID();
}

void NiScreenTexture::LinkObject(NiStream &_rkStream)
{
    NiObject::LinkObject(_rkStream);
    // Resolves the one link ID read at the end of LoadBinary.
    m_spTexProp = _rkStream.GetObjectFromLinkIDAs<NiTexturingProperty>();
}

bool NiScreenTexture::RegisterStreamables(NiStream &_rkStream)
{
    if (!NiObject::RegisterStreamables(_rkStream))
        return false;
    // Brings the property into the stream, since SaveBinary stores only a link to it.
    if (m_spTexProp)
        m_spTexProp->RegisterStreamables(_rkStream);
    return true;
}

void NiScreenTexture::SaveBinary(NiStream &_rkStream)
{
    NiObject::SaveBinary(_rkStream);
    _rkStream.WriteUInt32(m_uiNumRects);
    for (ui32x ui = 0; ui < m_uiNumRects; ui++)
    {
        const ScreenRect &rkRect = m_pkScreenRects[ui];
        _rkStream.WriteUInt16(ui16x(rkRect.m_sPixTop));
        _rkStream.WriteUInt16(ui16x(rkRect.m_sPixLeft));
        _rkStream.WriteUInt16(rkRect.m_usPixWidth);
        _rkStream.WriteUInt16(rkRect.m_usPixHeight);
        _rkStream.WriteUInt16(rkRect.m_usTexTop);
        _rkStream.WriteUInt16(rkRect.m_usTexLeft);
        NiWriteColorA(_rkStream, rkRect.m_kColor);
    }
    _rkStream.SaveLinkID(m_spTexProp);
}

NiObject *NiScreenTexture::CreateClone(NiCloningProcess &_rkCloning)
{
    NiScreenTexture *pkClone = new NiScreenTexture;
    CopyMembers(pkClone, _rkCloning);
    for (ui32x ui = 0; ui < m_uiNumRects; ui++)
    {
        const ScreenRect &rk = m_pkScreenRects[ui];
        // Appending one by one gives the clone its own array, whose capacity may differ from the
        // source's: 5 rectangles end in a capacity of 8.
        pkClone->AppendRectangle(rk.m_sPixTop, rk.m_sPixLeft, rk.m_usPixWidth, rk.m_usPixHeight, rk.m_usTexTop, rk.m_usTexLeft, rk.m_kColor);
    }
    pkClone->m_usChangeFlags = m_usChangeFlags;
    // The property is shared, not cloned, so a change made to it shows in both objects.
    pkClone->m_spTexProp = m_spTexProp;
    return pkClone;
}

// Rectangles are compared in order, so the same set in another order is unequal. Capacity, change
// flags and renderer data are ignored.
bool NiScreenTexture::IsEqual(NiObject *_pkObject)
{
    if (!NiObject::IsEqual(_pkObject))
        return false;
    NiScreenTexture *pkOther = static_cast<NiScreenTexture *>(_pkObject);
    if (m_uiNumRects != pkOther->m_uiNumRects)
        return false;
    for (ui32x ui = 0; ui < m_uiNumRects; ui++)
    {
        if (!(m_pkScreenRects[ui] == pkOther->m_pkScreenRects[ui]))
            return false;
    }
    if (!m_spTexProp != !pkOther->m_spTexProp)
        return false;
    // Past the test above, both properties are null or both are present.
    return !m_spTexProp || m_spTexProp->IsEqual(pkOther->m_spTexProp);
}
