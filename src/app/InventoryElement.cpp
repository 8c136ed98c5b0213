// The inventory element's state machine, its targets and the download of its media file.
#include "app/InventoryElement.h"
#include "app/MassiveAdClient.h"
#include "basic/Assert.h"
#include "basic/Log.h"
#include "data/File.h"
#include "platform/Plat_Path.h"
#include <cctype>
#include <cstdio>
#include <cstring>

// Steps one advertising element from its first request to a picture file on disk and then to
// per-frame visibility reports. Each request to the advertising library is polled through
// MMT_GetStatus on later updates, so the machine has paired states: one that sends a request and
// one that waits for it. The element handle is obtained once, while the creative handle changes
// with each rotation and returns to 0 whenever a creative or its data fails. The zone supplies the
// target measurements and the folder, and is told when the file step has ended.
#define INVENTORYELEMENT_LOG(...) (Log::m_fn_poSetLocation(__LINE__, "InventoryElement"), Log::m_fn_poPrint(__VA_ARGS__))

// Type 1005 has no case of its own and gets ".bin" like other unlisted codes, while 1004 and 1006
// share ".dds".
const char *InventoryElement_fn_szExtension(i32x _iType)
{
    switch (_iType)
    {
    case 1001:
        return ".jpg";
    case 1002:
        return ".png";
    case 1003:
        return ".bmp";
    case 1004:
    case 1006:
        return ".dds";
    case 1007:
        return ".tga";
    case 1008:
        return ".gif";
    default:
        return ".bin";
    }
}

bool InventoryElement_fn_bIsPlainName(const char *_szName)
{
    // The ".." test is separate because the loop below accepts single dots: "logo.v2" passes,
    // "a..b" does not. The limit is inclusive, so 128 characters still pass.
    if (!_szName || !*_szName || std::strstr(_szName, "..") || std::strlen(_szName) > 128)
        return false;
    // The cast matters: isalnum is undefined for negative values, which a plain char holds for
    // bytes above 127 where char is signed.
    for (const char *p = _szName; *p; ++p)
        if (!std::isalnum((unsigned char)*p) && *p != '_' && *p != '-' && *p != '.')
            return false;
    return true;
}

CInventoryElement::CInventoryElement(const char *_szName, CMassiveAdClient *_poGameZone)
    : m_oName(_szName ? _szName : ""), m_poGameZone(_poGameZone)
{
    ZV_ASSERT(_poGameZone, "Invalid Game Zone");
    // Reserves room only; the list stays empty until target records are added through
    // m_fn_roGetTargets.
    m_oTargets.reserve(8);
}

void CInventoryElement::m_fn_vLogHandles()
{
    INVENTORYELEMENT_LOG("[IE Name = %s; IE Handle = %d; CREX Handle = %d]\n", m_oName.c_str(), i32x(m_hHandle), i32x(m_hCreative));
}

// Takes at most one state step per call, so an element whose replies are ready at once still needs
// several frames before it shows anything. While a status is pending the state does not change and
// the same poll is repeated at the next call.
void CInventoryElement::m_fn_vUpdate()
{
    i32x iStatus = 0;
    switch (m_iState)
    {
    case INVENTORYELEMENT_eStart:
        if (MMT_GetTargetHandle(m_oName.c_str(), &m_hHandle) == 0)
        {
            INVENTORYELEMENT_LOG("MMT_GetTargetHandle: Request for Inventory Element information succeeded.\n");
            INVENTORYELEMENT_LOG("[IE Name = %s; IE Handle = %d]\n", m_oName.c_str(), i32x(m_hHandle));
            m_iState = INVENTORYELEMENT_eElementRequested;
        }
        else
        {
            INVENTORYELEMENT_LOG("MMT_GetTargetHandle: ERROR. Request for Inventory Element information failed.\n");
            INVENTORYELEMENT_LOG("[IE Name = %s]\n", m_oName.c_str());
            m_hHandle = 0;
            m_iState = INVENTORYELEMENT_eFailed;
        }
        break;
    case INVENTORYELEMENT_eElementRequested:
        // A failed status call and a status that is neither ready nor pending both fall out of
        // this chain into the failure code below; the ready and pending branches leave the switch
        // before it.
        if (MMT_GetStatus(m_hHandle, &iStatus) != 0)
            INVENTORYELEMENT_LOG("MMT_GetStatus: ERROR. Failed while getting status of a Inventory Element handle.\n");
        else if (iStatus == MMT_STATUS_READY)
        {
            INVENTORYELEMENT_LOG("MMT_GetTargetHandle: Request for Inventory Element successfully retrieved data.\n");
            m_iState = INVENTORYELEMENT_eCreativeWanted;
            break;
        }
        else if (iStatus == MMT_STATUS_PENDING)
            break;
        else
            INVENTORYELEMENT_LOG("MMT_GetTargetHandle: STATUS. Request for Inventory Element did not return valid data.\n");
        INVENTORYELEMENT_LOG("[IE Name = %s; IE Handle = %d]\n", m_oName.c_str(), i32x(m_hHandle));
        // Without an element handle no creative can be requested, so this failure is final for the
        // element, unlike a failed creative, which still leads to a showing state.
        m_hHandle = 0;
        m_iState = INVENTORYELEMENT_eFailed;
        break;
    case INVENTORYELEMENT_eCreativeWanted:
    {
        // A zero creative handle means nothing has been obtained yet or the last attempt failed,
        // so the current media is asked for. After a successful creative the handle is still set
        // when a rotation returns here, and the next media is asked for instead.
        i32x iResult = m_hCreative == 0 ? MMT_GetCurrentTargetMedia(m_hHandle, &m_hCreative) : MMT_GetNextTargetMedia(m_hHandle, &m_hCreative);
        if (iResult == 0)
        {
            INVENTORYELEMENT_LOG("MMT_GetTargetMedia: Request for Creative Execution information succeeded.\n");
            m_fn_vLogHandles();
            m_iState = INVENTORYELEMENT_eCreativeRequested;
        }
        else
        {
            INVENTORYELEMENT_LOG("MMT_GetTargetMedia: ERROR. Request for Creative Execution information failed.\n");
            INVENTORYELEMENT_LOG("[IE Name = %s; IE Handle = %d]\n", m_oName.c_str(), i32x(m_hHandle));
            m_hCreative = 0;
            // The element goes on reporting its targets with creative 0, which lets a later rotate
            // status start another attempt.
            m_iState = INVENTORYELEMENT_eShowingNoCreative;
        }
        break;
    }
    case INVENTORYELEMENT_eCreativeRequested:
        // From here the status is polled on the creative's handle, not the element's; the data
        // wait below polls the same handle again after the media request.
        if (MMT_GetStatus(m_hCreative, &iStatus) != 0)
            INVENTORYELEMENT_LOG("MMT_GetStatus: ERROR. Failed while getting status of a Creative Execution handle.\n");
        else if (iStatus == MMT_STATUS_READY)
        {
            INVENTORYELEMENT_LOG("MMT_GetTargetMedia: Request for Creative Execution successfully retrieved data.\n");
            m_fn_vLogHandles();
            m_iState = INVENTORYELEMENT_eDataWanted;
            break;
        }
        else if (iStatus == MMT_STATUS_PENDING)
            break;
        else
            INVENTORYELEMENT_LOG("MMT_GetTargetHeaders: STATUS. Request for Creative Execution did not return valid data.\n");
        m_fn_vLogHandles();
        m_hCreative = 0;
        m_iState = INVENTORYELEMENT_eShowingNoCreative;
        break;
    case INVENTORYELEMENT_eDataWanted:
        if (MMT_RequestMediaData(m_hCreative) == 0)
        {
            INVENTORYELEMENT_LOG("MMT_RequestMediaData: Request for Ad Media information succeeded.\n");
            m_fn_vLogHandles();
            m_iState = INVENTORYELEMENT_eDataRequested;
        }
        else
        {
            INVENTORYELEMENT_LOG("MMT_RequestMediaData: ERROR. Request for Ad Media information failed.\n");
            m_fn_vLogHandles();
            m_hCreative = 0;
            m_iState = INVENTORYELEMENT_eShowingNoData;
        }
        break;
    case INVENTORYELEMENT_eDataRequested:
        if (MMT_GetStatus(m_hCreative, &iStatus) != 0)
            INVENTORYELEMENT_LOG("MMT_GetStatus: ERROR. Failed while getting status of a Creative Execution handle.\n");
        else if (iStatus == MMT_STATUS_READY)
        {
            INVENTORYELEMENT_LOG("MMT_RequestMediaData: Request for Ad Media successfully retrieved data.\n");
            m_fn_vLogHandles();
            m_iState = INVENTORYELEMENT_eDataReady;
            break;
        }
        else if (iStatus == MMT_STATUS_PENDING)
            break;
        else
            INVENTORYELEMENT_LOG("MMT_RequestMediaData: STATUS. Request for Ad Media did not return valid data.\n");
        m_fn_vLogHandles();
        // Clearing the handle makes a later rotation start again from the current media instead of
        // stepping past the creative whose data failed.
        m_hCreative = 0;
        m_iState = INVENTORYELEMENT_eShowingNoData;
        break;
    case INVENTORYELEMENT_eDataReady:
        m_fn_vWriteMediaFile();
        break;
    case INVENTORYELEMENT_eShowingNoCreative:
    case INVENTORYELEMENT_eShowingNoData:
    case INVENTORYELEMENT_eShowing:
        // The three showing states differ only in how they were reached; each one reports
        // visibility and can leave only through a rotation.
        m_fn_vUpdateTargets();
        break;
    // The failed state ends up here, and no code in this class leaves it.
    default:
        break;
    }
}

// Lets the zone measure the posters first, then sends each target record to the library and looks
// for a request to rotate.
void CInventoryElement::m_fn_vUpdateTargets()
{
    // Must run before the loop, since it rewrites the records that the loop sends; afterwards they
    // would be one frame old.
    if (m_poGameZone)
        m_poGameZone->GetVisibility(this);
    i32x iStatus = 0;
    for (size_t i = 0; i < m_oTargets.size(); ++i)
    {
        i32x iResult = MMT_UpdateTarget(m_hHandle, m_hCreative, &m_oTargets[i], &iStatus);
        // Logs only when the result changes, because this runs every frame. The remembered result
        // starts at 1, so a first success of 0 is logged too. It is kept per element, not per
        // target.
        if (iResult == m_iLastUpdateResult)
            continue;
        m_iLastUpdateResult = iResult;
        if (iResult == 0)
            INVENTORYELEMENT_LOG("MMT_UpdateTarget: MMT_UpdateTarget successfully executing...\n");
        else
            INVENTORYELEMENT_LOG("MMT_UpdateTarget: ERROR. MMT_UpdateTarget execution failing...\n");
        m_fn_vLogHandles();
    }
    if (iStatus == MMT_STATUS_ROTATE)
    {
        INVENTORYELEMENT_LOG("MMT_UpdateTarget: Rotate ad.\n");
        m_fn_vLogHandles();
        // The creative handle is left as it is: nonzero asks for the next media, zero for the
        // current one.
        m_iState = INVENTORYELEMENT_eCreativeWanted;
    }
}

// Fetches the downloaded bytes, checks the name and folder, writes the file and records its path.
// The data pointer is only read here and not freed.
void CInventoryElement::m_fn_vWriteMediaFile()
{
    const void *pData = nullptr;
    i32x iLength = 0;
    i32x iResult = MMT_GetAdvertData(m_hCreative, &pData, &iLength);
    if (iLength < 1)
        INVENTORYELEMENT_LOG("MMT_GetAdvertData:  0 length data.\n");
    if (iResult != 0)
    {
        INVENTORYELEMENT_LOG("MMT_GetAdvertData: ERROR. Retrieval for Ad Media Data failed.\n");
        m_fn_vLogHandles();
        m_hCreative = 0;
        m_iState = INVENTORYELEMENT_eShowingNoData;
        return;
    }
    INVENTORYELEMENT_LOG("MMT_GetAdvertData:  Retrieval for Ad Media Data successful.\n");
    m_fn_vLogHandles();
    // Set before any file work, so a bad name or a disk error is not tried again each frame; the
    // element keeps its creative handle and goes on reporting visibility.
    m_iState = INVENTORYELEMENT_eShowing;

    const char *szName = MMT_GetName(m_hCreative);
    const char *szExtension = InventoryElement_fn_szExtension(MMT_GetType(m_hCreative));
    if (!szName)
    {
        INVENTORYELEMENT_LOG("ERROR: Creative Execution has no name related to it.  Could not create file.\n");
        m_fn_vLogHandles();
        return;
    }
    // The name comes from the advertising service: it may only name a file in the zone's folder.
    if (!InventoryElement_fn_bIsPlainName(szName))
    {
        INVENTORYELEMENT_LOG("ERROR: Creative Execution name is not a plain file name.  Could not create file.\n");
        m_fn_vLogHandles();
        return;
    }
    // The two branches differ in value category, so the result is a temporary copy of the name,
    // which the const reference keeps alive to the end of the function.
    const std::string &roDirectory = m_poGameZone ? m_poGameZone->m_fn_roGetDirectory() : std::string(MASSIVEAD_DIRECTORY);
    std::string oFolder = std::string(fn_szGetRootDirectory()) + "/" + roDirectory;
    if (!Plat_fn_bIsDirectory(oFolder.c_str()))
    {
        if (fn_iCreateDirectory(roDirectory.c_str(), 1) != 0)
        {
            ZV_ASSERT(false, fn_szFormat("ERROR: Could not create directory %s.\n", roDirectory.c_str()));
            return;
        }
        // Creation was given the folder's relative name, whereas the file is opened under the root
        // directory, so the full path is checked again before it is used.
        if (!Plat_fn_bIsDirectory(oFolder.c_str()))
        {
            ZV_ASSERT(false, fn_szFormat("ERROR: Could not go to directory %s.\n", roDirectory.c_str()));
            return;
        }
    }
    // The extension is added to the whole name, even one that contains a dot: "logo.v2" of type
    // 1001 becomes "logo.v2.jpg".
    std::string oFileName = std::string(szName) + szExtension;
    std::string oPath = oFolder + "/" + oFileName;
    FILE *pfFile = Plat_fn_pfOpen(oPath.c_str(), "wb");
    if (pfFile)
    {
        bool bWritten = true;
        if (iLength > 0 && pData)
            bWritten = fwrite(pData, 1, size_t(iLength), pfFile) == size_t(iLength);
        // The call stands left of && so that it runs even after a short write. Buffered data may
        // reach the disk only at the flush or the close, so both results count.
        bWritten = fflush(pfFile) == 0 && bWritten;
        bWritten = fclose(pfFile) == 0 && bWritten;
        if (bWritten)
        {
            INVENTORYELEMENT_LOG("Wrote Ad Media data to file.\n");
            // Stored relative to the root, for instance "MassiveAd/poster.jpg", unlike the full
            // path used for opening. It changes only after a complete write, so a failed one keeps
            // the previous picture's path.
            m_oMediaFile = roDirectory + "/" + oFileName;
        }
        else
        {
            // A half-written picture would be put on the posters at the next race.
            Plat_fn_bRemoveFile(oPath.c_str());
            INVENTORYELEMENT_LOG("ERROR: Could not write Ad Media data to file.\n");
        }
    }
    else
        INVENTORYELEMENT_LOG("ERROR: Could not open file to write to.\n");
    INVENTORYELEMENT_LOG("[IE Name = %s; IE Handle = %d; CREX Handle = %d; CREX Name = %s]\n", m_oName.c_str(), i32x(m_hHandle),
                         i32x(m_hCreative), oFileName.c_str());
    if (m_poGameZone)
        m_poGameZone->OnElementDownloaded(this);
}
