// Sound files in: WAV, Ogg Vorbis and MP3 bytes through libsndfile's virtual I/O. The bytes are
// sniffed first so that nothing else reaches the decoder, and no buffer is sized from what a
// header claims: samples grow as frames really decode.
#include "platform/fmod/Fmod_Internal.h"
#include "platform/Plat_Path.h"
#include <algorithm>
#include <cstring>
#include <ogg/ogg.h>
#include <vorbis/codec.h>

namespace
{
// Files larger than this are refused rather than read into memory.
constexpr i64x C_llMaxFileBytes = 512LL * 1024 * 1024;
// About 50 minutes of 44.1 kHz: a sample decodes whole, so it must stay reasonable.
constexpr i64x C_llMaxSampleFrames = 1LL << 27;
constexpr i32x C_iMaxRate = 384000;
// Counted in frames, not values: every buffer filled in these blocks needs 4096 x channels shorts,
// so 8192 for stereo.
constexpr i64x C_llBlockFrames = 4096;

sf_count_t s_fn_llGetLength(void *_p_vUser)
{
    return (sf_count_t)static_cast<Fmod_SFileBytes *>(_p_vUser)->m_oBytes.size();
}

sf_count_t s_fn_llSeek(sf_count_t _llOffset, int _iWhence, void *_p_vUser)
{
    Fmod_SFileBytes &roFile = *static_cast<Fmod_SFileBytes *>(_p_vUser);
    i64x llSize = (i64x)roFile.m_oBytes.size();
    i64x llBase = _iWhence == SEEK_SET ? 0 : _iWhence == SEEK_CUR ? roFile.m_llPosition : llSize;
    // Tested before the addition so that a wild offset cannot overflow it. A refused seek leaves
    // the position as it was.
    if (_llOffset > C_llMaxFileBytes || _llOffset < -C_llMaxFileBytes)
        return -1;
    i64x llTarget = llBase + _llOffset;
    if (llTarget < 0)
        return -1;
    roFile.m_llPosition = llTarget; // beyond the end reads nothing
    return llTarget;
}

sf_count_t s_fn_llRead(void *_p_vBuffer, sf_count_t _llCount, void *_p_vUser)
{
    Fmod_SFileBytes &roFile = *static_cast<Fmod_SFileBytes *>(_p_vUser);
    i64x llSize = (i64x)roFile.m_oBytes.size();
    // A seek may have left the position past the end. Without this test the remaining count would
    // be negative and turn into a huge size_t in memcpy.
    if (_llCount <= 0 || roFile.m_llPosition >= llSize)
        return 0;
    i64x llCount = std::min<i64x>(_llCount, llSize - roFile.m_llPosition);
    memcpy(_p_vBuffer, roFile.m_oBytes.data() + roFile.m_llPosition, (size_t)llCount);
    roFile.m_llPosition += llCount;
    return llCount;
}

sf_count_t s_fn_llWrite(const void *, sf_count_t, void *)
{
    return 0;
}

sf_count_t s_fn_llTell(void *_p_vUser)
{
    return static_cast<Fmod_SFileBytes *>(_p_vUser)->m_llPosition;
}

// The entries are positional and must stay in libsndfile's order: length, seek, read, write, tell.
// Each gets the Fmod_SFileBytes given to sf_open_virtual as its user pointer.
SF_VIRTUAL_IO s_oVirtualIo = {s_fn_llGetLength, s_fn_llSeek, s_fn_llRead, s_fn_llWrite, s_fn_llTell};

// Built byte by byte, so neither host byte order nor alignment matters; 10 27 00 00 gives 0x2710,
// which is 10000.
ui32x s_fn_uiLe32(const ui8x *_p_ucAt)
{
    return (ui32x)_p_ucAt[0] | ((ui32x)_p_ucAt[1] << 8) | ((ui32x)_p_ucAt[2] << 16) | ((ui32x)_p_ucAt[3] << 24);
}

ui64x s_fn_ullLe64(const ui8x *_p_ucAt)
{
    return (ui64x)s_fn_uiLe32(_p_ucAt) | ((ui64x)s_fn_uiLe32(_p_ucAt + 4) << 32);
}

enum ESniff
{
    E_Unknown,
    E_Wav,
    E_Ogg,
    E_Mp3
};

// Each size test stands before its memcmp, so empty or very short data falls through to E_Unknown
// without being read.
ESniff s_fn_eSniff(const std::vector<ui8x> &_roBytes)
{
    const ui8x *p_ucBytes = _roBytes.data();
    size_t uiSize = _roBytes.size();
    if (uiSize >= 12 && (!memcmp(p_ucBytes, "RIFF", 4) || !memcmp(p_ucBytes, "RF64", 4)) && !memcmp(p_ucBytes + 8, "WAVE", 4))
        return E_Wav;
    if (uiSize >= 4 && !memcmp(p_ucBytes, "OggS", 4))
        return E_Ogg;
    if (uiSize >= 3 && !memcmp(p_ucBytes, "ID3", 3))
        return E_Mp3;
    // An MPEG frame without an ID3 tag starts with eleven set bits. FF FB passes; FF D8 fails
    // because D8 & E0 is C0.
    if (uiSize >= 4 && p_ucBytes[0] == 0xFF && (p_ucBytes[1] & 0xE0) == 0xE0)
        return E_Mp3;
    return E_Unknown;
}

// A WAV whose data chunk claims more bytes than follow it is truncated or lying (an RF64 size
// of 2^40 frames included); libsndfile would quietly shorten it.
bool s_fn_bWavSizesHold(const std::vector<ui8x> &_roBytes)
{
    const ui8x *p_ucBytes = _roBytes.data();
    ui64x ullSize = _roBytes.size();
    // Reads the first bytes unchecked: call this only on data sniffed as E_Wav, which proves at
    // least 12 bytes.
    bool bRf64 = !memcmp(p_ucBytes, "RF64", 4);
    ui64x ullDs64Data = 0;
    ui64x ullAt = 12;
    // Every pass moves on by at least the 8 header bytes, so the walk ends even on zero-sized
    // chunks. The 64-bit position cannot wrap from 32-bit sizes.
    while (ullAt + 8 <= ullSize)
    {
        ui64x ullChunk = s_fn_uiLe32(p_ucBytes + ullAt + 4);
        ui64x ullBody = ullAt + 8;
        // The ds64 body starts with the 64-bit RIFF size; the data size is the second 8 bytes. It
        // is kept for the data chunk further on, whose own 32-bit size is then only a marker.
        if (!memcmp(p_ucBytes + ullAt, "ds64", 4) && ullChunk >= 16 && ullBody + 16 <= ullSize)
            ullDs64Data = s_fn_ullLe64(p_ucBytes + ullBody + 8);
        if (!memcmp(p_ucBytes + ullAt, "data", 4))
        {
            if (bRf64 && ullChunk == 0xFFFFFFFFu)
                ullChunk = ullDs64Data;
            // The loop condition ensures ullBody <= ullSize, so the subtraction cannot wrap,
            // whereas adding a 64-bit ds64 size to ullBody could. In a 1000-byte file with the
            // body at 44, a claim of 956 passes and 957 fails.
            return ullChunk <= ullSize - ullBody;
        }
        // Chunks are padded to even length: a 5-byte chunk with its body at 20 is followed by one
        // at 26.
        ullAt = ullBody + ullChunk + (ullChunk & 1);
    }
    return false; // no data chunk
}

// An Ogg file must carry three Vorbis header packets that libvorbis accepts before libsndfile
// sees it: on damaged headers, libsndfile's Vorbis set-up fails without freeing what it
// allocated. The headers are parsed here, within the first few MiB, and everything freed.
bool s_fn_bVorbisHeadersParse(const std::vector<ui8x> &_roBytes)
{
    constexpr size_t C_uiHeaderWindow = 4u * 1024 * 1024;
    size_t uiCount = std::min(_roBytes.size(), C_uiHeaderWindow);
    ogg_sync_state oSync;
    ogg_sync_init(&oSync);
    char *p_cBuffer = ogg_sync_buffer(&oSync, (long)uiCount);
    if (!p_cBuffer)
    {
        ogg_sync_clear(&oSync);
        return false;
    }
    memcpy(p_cBuffer, _roBytes.data(), uiCount);
    ogg_sync_wrote(&oSync, (long)uiCount);
    vorbis_info oInfo;
    vorbis_comment oComment;
    vorbis_info_init(&oInfo);
    vorbis_comment_init(&oComment);
    ogg_stream_state oStream;
    bool bStream = false, bOk = true;
    i32x iPackets = 0;
    while (bOk && iPackets < 3)
    {
        ogg_page oPage;
        // The whole window is already in the sync buffer, so 0 (more data needed) is final and
        // counts as failure. A negative answer means bytes were skipped to regain sync, and the
        // next call goes on from there.
        i32x iPage = ogg_sync_pageout(&oSync, &oPage);
        if (iPage == 0)
            bOk = false;
        if (iPage <= 0)
            continue;
        if (!bStream)
        {
            ogg_stream_init(&oStream, ogg_page_serialno(&oPage));
            bStream = true;
        }
        // The first page chooses the logical stream; pages of others multiplexed with it are
        // passed over.
        if (ogg_page_serialno(&oPage) != oStream.serialno)
            continue;
        if (ogg_stream_pagein(&oStream, &oPage) != 0)
            bOk = false;
        ogg_packet oPacket;
        while (bOk && iPackets < 3)
        {
            i32x iPacket = ogg_stream_packetout(&oStream, &oPacket);
            // The packet continues on, or starts with, a later page, so go back for one. A single
            // page may also complete several header packets, hence the inner loop.
            if (iPacket == 0)
                break;
            if (iPacket < 0 || vorbis_synthesis_headerin(&oInfo, &oComment, &oPacket) != 0)
                bOk = false;
            else
                ++iPackets;
        }
    }
    // Headers can parse and still not yield a working decoder, so one is set up on trial. It
    // refers to oInfo and must be cleared before it.
    if (bOk)
    {
        vorbis_dsp_state oDsp;
        bOk = vorbis_synthesis_init(&oDsp, &oInfo) == 0;
        if (bOk)
            vorbis_dsp_clear(&oDsp);
    }
    vorbis_comment_clear(&oComment);
    vorbis_info_clear(&oInfo);
    // oStream is initialised only once a page has been found; clearing it earlier would act on
    // indeterminate memory. Failures above set bOk instead of returning so that they all reach
    // this clean-up.
    if (bStream)
        ogg_stream_clear(&oStream);
    ogg_sync_clear(&oSync);
    return bOk;
}

// On success the caller owns the handle and must sf_close it. The handle keeps the address of
// _roFile, which must neither move nor be destroyed while it is open. On failure the answer is
// null and _riError says why.
SNDFILE *s_fn_pstOpen(Fmod_SFileBytes &_roFile, SF_INFO &_roInfo, i32x &_riError)
{
    ESniff eKind = s_fn_eSniff(_roFile.m_oBytes);
    if (eKind == E_Unknown)
    {
        _riError = FSOUND_C_iErrFileFormat;
        return nullptr;
    }
    if ((eKind == E_Wav && !s_fn_bWavSizesHold(_roFile.m_oBytes)) || (eKind == E_Ogg && !s_fn_bVorbisHeadersParse(_roFile.m_oBytes)))
    {
        _riError = FSOUND_C_iErrFileBad;
        return nullptr;
    }
    memset(&_roInfo, 0, sizeof(_roInfo));
    _roFile.m_llPosition = 0;
    SNDFILE *pstFile = sf_open_virtual(&s_oVirtualIo, SFM_READ, &_roInfo, &_roFile);
    if (!pstFile)
    {
        _riError = FSOUND_C_iErrFileBad;
        return nullptr;
    }
    // A rate of at least 1 matters later: Fmod_fn_iOpenStream divides by it, and by the channel
    // count.
    if (_roInfo.channels < 1 || _roInfo.channels > 2 || _roInfo.samplerate < 1 || _roInfo.samplerate > C_iMaxRate ||
        _roInfo.frames < 0)
    {
        sf_close(pstFile);
        _riError = FSOUND_C_iErrFileBad;
        return nullptr;
    }
    _riError = FSOUND_C_iErrNone;
    return pstFile;
}
} // namespace

// _iLength means different things: for memory it is the size of the whole data, offset included,
// so offset 100 and length 1000 give 900 bytes; for a file it counts from the offset and gives up
// to 1000. The bytes are left empty on every error.
i32x Fmod_fn_iReadFile(const char *_szNameOrData, ui32x _uiMode, i32x _iOffset, i32x _iLength, Fmod_SFileBytes &_roFile)
{
    _roFile.m_oBytes.clear();
    _roFile.m_llPosition = 0;
    if (!_szNameOrData || _iOffset < 0)
        return FSOUND_C_iErrInvalidParam;
    if (_uiMode & FSOUND_C_uiModeLoadMemory)
    {
        if (_iLength <= 0 || _iOffset >= _iLength)
            return FSOUND_C_iErrInvalidParam;
        const ui8x *p_ucData = reinterpret_cast<const ui8x *>(_szNameOrData);
        _roFile.m_oBytes.assign(p_ucData + _iOffset, p_ucData + _iLength);
        return FSOUND_C_iErrNone;
    }
    FILE *pfFile = Plat_fn_pfOpen(_szNameOrData, "rb");
    if (!pfFile)
        return FSOUND_C_iErrFileNotFound;
    i32x iError = FSOUND_C_iErrNone;
    if (fseek(pfFile, 0, SEEK_END) != 0)
        iError = FSOUND_C_iErrFileBad;
    long lSize = iError ? -1 : ftell(pfFile);
    if (!iError && (lSize < 0 || lSize > C_llMaxFileBytes))
        iError = lSize < 0 ? FSOUND_C_iErrFileBad : FSOUND_C_iErrMemory;
    // An offset equal to the size passes and yields no bytes; the sniff then refuses them as an
    // unknown format.
    if (!iError && _iOffset > lSize)
        iError = FSOUND_C_iErrFileBad;
    if (!iError)
    {
        // A length limits how much of the file from the offset is the sound.
        long lCount = lSize - _iOffset;
        if (_iLength > 0 && _iLength < lCount)
            lCount = _iLength;
        _roFile.m_oBytes.resize((size_t)lCount);
        if (fseek(pfFile, _iOffset, SEEK_SET) != 0 ||
            (lCount > 0 && fread(_roFile.m_oBytes.data(), 1, (size_t)lCount, pfFile) != (size_t)lCount))
            iError = FSOUND_C_iErrFileBad;
    }
    fclose(pfFile);
    if (iError)
        _roFile.m_oBytes.clear();
    return iError;
}

// The length comes from the frames actually decoded, never from oInfo.frames. On failure the data
// is empty, though the channels and rate may already be overwritten.
i32x Fmod_fn_iDecodeSample(Fmod_SFileBytes &_roFile, FSOUND_SAMPLE &_roSample)
{
    SF_INFO oInfo;
    i32x iError;
    SNDFILE *pstFile = s_fn_pstOpen(_roFile, oInfo, iError);
    if (!pstFile)
        return iError;
    _roSample.m_iChannels = oInfo.channels;
    _roSample.m_iRate = oInfo.samplerate;
    _roSample.m_oData.clear();
    i64x llFrames = 0;
    std::vector<i16x> oChunk((size_t)(C_llBlockFrames * oInfo.channels));
    for (;;)
    {
        sf_count_t llRead = sf_readf_short(pstFile, oChunk.data(), C_llBlockFrames);
        if (llRead <= 0)
            break;
        // Checked before the insert, which caps a stereo sample at 2^27 x 2 x 2 bytes = 512 MiB.
        if (llFrames + llRead > C_llMaxSampleFrames)
        {
            iError = FSOUND_C_iErrMemory;
            break;
        }
        _roSample.m_oData.insert(_roSample.m_oData.end(), oChunk.begin(), oChunk.begin() + llRead * oInfo.channels);
        llFrames += llRead;
    }
    sf_close(pstFile);
    // An empty sample must not get through: its loop end, frames - 1, would wrap to 0xFFFFFFFF.
    if (!iError && llFrames == 0)
        iError = FSOUND_C_iErrFileBad;
    if (iError)
    {
        _roSample.m_oData.clear();
        return iError;
    }
    _roSample.m_oData.shrink_to_fit();
    _roSample.m_uiFrames = (ui32x)llFrames;
    _roSample.m_uiLoopStart = 0;
    _roSample.m_uiLoopEnd = (ui32x)llFrames - 1;
    return FSOUND_C_iErrNone;
}

// m_oFile must already hold the bytes. Cues are appended to m_oCues, not replaced.
i32x Fmod_fn_iOpenStream(FSOUND_STREAM &_roStream)
{
    SF_INFO oInfo;
    i32x iError;
    SNDFILE *pstFile = s_fn_pstOpen(_roStream.m_oFile, oInfo, iError);
    if (!pstFile)
        return iError;
    // The length is only a claim until the stream has played: it must fit what the bytes can
    // hold (PCM needs at least half a byte per sample, compressed audio is given 1024 frames
    // per byte) and its milliseconds must fit 32 bits.
    i64x llBytes = (i64x)_roStream.m_oFile.m_oBytes.size();
    bool bPcm = s_fn_eSniff(_roStream.m_oFile.m_oBytes) == E_Wav;
    i64x llLimit = bPcm ? llBytes * 2 / oInfo.channels : llBytes * 1024;
    // The first test bounds frames before the multiplication by 1000, so keep this order. A stereo
    // WAV of 1000 bytes may claim at most 1000 * 2 / 2 = 1000 frames.
    if (oInfo.frames > llLimit || oInfo.frames * 1000 / oInfo.samplerate > 0x7FFFFFFF)
    {
        sf_close(pstFile);
        return FSOUND_C_iErrFileBad;
    }
    _roStream.m_pstFile = pstFile;
    _roStream.m_iChannels = oInfo.channels;
    _roStream.m_iRate = oInfo.samplerate;
    _roStream.m_llFrames = oInfo.frames;
    _roStream.m_oBlock.assign((size_t)(C_llBlockFrames * oInfo.channels), 0);
    _roStream.m_llBlockStart = 0;
    // Zero frames marks the block as holding nothing yet, although its buffer is already full
    // size.
    _roStream.m_llBlockFrames = 0;
    _roStream.m_llDecodePosition = 0;
    ui32x uiCount = 0;
    if (sf_command(pstFile, SFC_GET_CUE_COUNT, &uiCount, sizeof(uiCount)) && uiCount > 0)
    {
        // Some 28 KB with its 100 named points, so it goes on the heap.
        SF_CUES *p_oCues = new SF_CUES;
        memset(p_oCues, 0, sizeof(*p_oCues));
        if (sf_command(pstFile, SFC_GET_CUE, p_oCues, sizeof(*p_oCues)))
        {
            // cue_points has room for 100 entries, while the count may be higher; the clamp keeps
            // the loop inside the array.
            ui32x uiKept = std::min<ui32x>(p_oCues->cue_count, 100);
            for (ui32x i = 0; i < uiKept; ++i)
            {
                const SF_CUE_POINT &roCue = p_oCues->cue_points[i];
                // A name that fills its array may lack a terminator, so the length is bounded by
                // the array size.
                std::string oName(roCue.name, strnlen(roCue.name, sizeof(roCue.name)));
                _roStream.m_oCues.push_back({(i64x)roCue.sample_offset, oName});
            }
        }
        delete p_oCues;
    }
    return FSOUND_C_iErrNone;
}

void Fmod_fn_vCloseStreamFile(FSOUND_STREAM &_roStream)
{
    if (_roStream.m_pstFile)
        sf_close(_roStream.m_pstFile);
    _roStream.m_pstFile = nullptr;
}

// Decodes up to 4096 frames starting exactly at _llFrame. Consecutive blocks need no seek: after
// block 0 the decoder stands at 4096, so asking for 4096 reads straight on, while a loop back to
// 1000 seeks first.
bool Fmod_fn_bFetchStreamBlock(FSOUND_STREAM &_roStream, i64x _llFrame)
{
    if (!_roStream.m_pstFile || _llFrame < 0)
        return false;
    if (_llFrame != _roStream.m_llDecodePosition)
    {
        if (sf_seek(_roStream.m_pstFile, _llFrame, SEEK_SET) < 0)
            return false;
        _roStream.m_llDecodePosition = _llFrame;
    }
    sf_count_t llRead = sf_readf_short(_roStream.m_pstFile, _roStream.m_oBlock.data(), C_llBlockFrames);
    if (llRead <= 0)
    {
        // The read may have touched the buffer, so the old block is no longer offered. The end of
        // the file arrives here too.
        _roStream.m_llBlockFrames = 0;
        return false;
    }
    _roStream.m_llBlockStart = _llFrame;
    // The last block is usually shorter than 4096; only this many frames of the buffer are valid.
    _roStream.m_llBlockFrames = llRead;
    _roStream.m_llDecodePosition = _llFrame + llRead;
    return true;
}
