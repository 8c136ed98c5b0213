// Small sound files for tests, written through libsndfile, and WAV headers built by hand for the
// files libsndfile would refuse to write (lying sizes, channel counts and rates).
#pragma once
#include "platform/Types.h"
#include <sndfile.h>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace fmodtest
{
// Builds the sound data that the tests feed to the decoder. Interleaved 16-bit samples from the
// two generators go through fn_bWrite into real files, and fn_oRead brings such a file back as
// bytes, to be loaded from memory or cut short. The WAV builders put headers together byte by byte
// with the two put helpers, so their fields may contradict the data that follows. A failure shows
// as false or as an empty string, so the caller has to check the result.
constexpr i32x C_iWav = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
constexpr i32x C_iOgg = SF_FORMAT_OGG | SF_FORMAT_VORBIS;
constexpr i32x C_iMp3 = SF_FORMAT_MPEG | SF_FORMAT_MPEG_LAYER_III;

// The vector holds frames times channels values, so 44100 stereo frames give 88200. A constant
// signal makes the expected mixer level one number for the whole sound.
inline std::vector<i16x> fn_oConstant(i32x _iFrames, i32x _iChannels, i16x _iValue)
{
    return std::vector<i16x>((size_t)_iFrames * _iChannels, _iValue);
}

inline std::vector<i16x> fn_oSine(i32x _iFrames, i32x _iRate, f64x _dHz, f64x _dAmplitude)
{
    // One channel only. The cast drops the fraction, and _dAmplitude has to stay within the 16-bit
    // range.
    std::vector<i16x> oData((size_t)_iFrames);
    for (i32x i = 0; i < _iFrames; ++i)
        oData[(size_t)i] = (i16x)(_dAmplitude * std::sin(2.0 * M_PI * _dHz * i / _iRate));
    return oData;
}

// Writes interleaved frames; cue markers are (frame, index) pairs. False when libsndfile
// cannot write that format here.
inline bool fn_bWrite(const std::string &_roPath, i32x _iFormat, i32x _iChannels, i32x _iRate, const std::vector<i16x> &_roData,
                      const std::vector<ui32x> &_roCues = {})
{
    SF_INFO oInfo;
    memset(&oInfo, 0, sizeof(oInfo));
    oInfo.channels = _iChannels;
    oInfo.samplerate = _iRate;
    oInfo.format = _iFormat;
    SNDFILE *pstFile = sf_open(_roPath.c_str(), SFM_WRITE, &oInfo);
    if (!pstFile)
        return false;
    if (!_roCues.empty())
    {
        SF_CUES oCues;
        memset(&oCues, 0, sizeof(oCues));
        oCues.cue_count = (ui32x)_roCues.size();
        for (size_t i = 0; i < _roCues.size(); ++i)
        {
            // Cue ids count from 1 while the vector counts from 0: {4410, 22050} becomes cue 1 at
            // frame 4410 and cue 2 at frame 22050.
            oCues.cue_points[i].indx = (i32x)i + 1;
            oCues.cue_points[i].position = _roCues[i];
            oCues.cue_points[i].fcc_chunk = 0x61746164; // "data"
            oCues.cue_points[i].sample_offset = _roCues[i];
        }
        // The cues go in before the first frame, since libsndfile refuses them once audio has been
        // written.
        sf_command(pstFile, SFC_SET_CUE, &oCues, sizeof(oCues));
    }
    // libsndfile counts frames here, not values: 2000 values in 2 channels are 1000 frames.
    sf_count_t llFrames = (sf_count_t)(_roData.size() / (size_t)_iChannels);
    bool bOk = sf_writef_short(pstFile, _roData.data(), llFrames) == llFrames;
    // sf_close stands first so that it runs even after a short write; it also finishes the header.
    return sf_close(pstFile) == 0 && bOk;
}

inline std::string fn_oRead(const std::string &_roPath)
{
    std::string oBytes;
    FILE *pfFile = fopen(_roPath.c_str(), "rb");
    if (!pfFile)
        return oBytes;
    char a_cBuffer[4096];
    size_t uiRead;
    while ((uiRead = fread(a_cBuffer, 1, sizeof(a_cBuffer), pfFile)) > 0)
        oBytes.append(a_cBuffer, uiRead);
    fclose(pfFile);
    return oBytes;
}

inline void fn_vPut32(std::string &_roBytes, ui32x _uiValue)
{
    // Lowest byte first, as RIFF wants it: 44100 is 0xAC44 and becomes 44 AC 00 00.
    for (i32x i = 0; i < 4; ++i)
        _roBytes.push_back((char)((_uiValue >> (8 * i)) & 0xFF));
}

inline void fn_vPut16(std::string &_roBytes, ui32x _uiValue)
{
    _roBytes.push_back((char)(_uiValue & 0xFF));
    _roBytes.push_back((char)((_uiValue >> 8) & 0xFF));
}

// A 16-bit PCM WAV with the given header fields and _uiDataBytes of silence actually present.
inline std::string fn_oWavHeader(ui32x _uiChannels, ui32x _uiRate, ui32x _uiClaimedData, ui32x _uiDataBytes)
{
    std::string oBytes = "RIFF";
    // 36 is "WAVE" (4), the fmt chunk (8 + 16) and the data chunk's header (8). This size follows
    // the bytes really present, so only the data chunk lies when _uiClaimedData differs.
    fn_vPut32(oBytes, 36 + _uiDataBytes);
    oBytes += "WAVEfmt ";
    fn_vPut32(oBytes, 16);
    fn_vPut16(oBytes, 1);
    fn_vPut16(oBytes, _uiChannels);
    fn_vPut32(oBytes, _uiRate);
    fn_vPut32(oBytes, _uiRate * _uiChannels * 2);
    fn_vPut16(oBytes, _uiChannels * 2);
    fn_vPut16(oBytes, 16);
    oBytes += "data";
    fn_vPut32(oBytes, _uiClaimedData);
    oBytes.append(_uiDataBytes, '\0');
    return oBytes;
}

// An RF64 file whose 64-bit sizes claim _ullFrames mono frames over a few real bytes.
inline std::string fn_oRf64Lying(ui64x _ullFrames)
{
    std::string oBytes = "RF64";
    // All ones in a 32-bit size sends an RF64 reader to the ds64 chunk for the real one; the data
    // chunk below does the same.
    fn_vPut32(oBytes, 0xFFFFFFFF);
    oBytes += "WAVEds64";
    fn_vPut32(oBytes, 28);
    ui64x ullData = _ullFrames * 2;
    // 72 is "WAVE" (4), ds64 (8 + 28), fmt (8 + 16) and the data header (8). For 2^40 frames the
    // data claims 2^41 bytes, which is why both halves of the sizes are written, the low one
    // first.
    fn_vPut32(oBytes, (ui32x)(ullData + 72));
    fn_vPut32(oBytes, (ui32x)((ullData + 72) >> 32));
    fn_vPut32(oBytes, (ui32x)ullData);
    fn_vPut32(oBytes, (ui32x)(ullData >> 32));
    fn_vPut32(oBytes, (ui32x)_ullFrames);
    fn_vPut32(oBytes, (ui32x)(_ullFrames >> 32));
    fn_vPut32(oBytes, 0);
    oBytes += "fmt ";
    fn_vPut32(oBytes, 16);
    fn_vPut16(oBytes, 1);
    fn_vPut16(oBytes, 1);
    fn_vPut32(oBytes, 44100);
    fn_vPut32(oBytes, 88200);
    fn_vPut16(oBytes, 2);
    fn_vPut16(oBytes, 16);
    oBytes += "data";
    fn_vPut32(oBytes, 0xFFFFFFFF);
    oBytes.append(64, '\0');
    return oBytes;
}
} // namespace fmodtest
