// File names as the game writes them (Windows form, '\' or '/'): NiFilename splits a path
// into drive, directory, file name and extension by the Windows splitter's rules and joins
// them again; FileSearchPath lists the places where a file named in a scene may be.
// Paths are only text here: opening a file is the platform path layer's business. Names
// come from scene files, so every part has a fixed room and a path that does not fit is
// refused, never cut or written past.
#pragma once
#include "platform/Types.h"

class NiFilename
{
public:
    static constexpr ui32x DRIVE_SIZE = 3;
    static constexpr ui32x PART_SIZE = 256;
    static constexpr ui32x MAX_PATH_SIZE = 260;

    NiFilename();
    // Splits the path; a path with a part too long for its room leaves every part empty
    // (IsValid answers false).
    explicit NiFilename(const char *_pcPath);

    bool Set(const char *_pcPath);
    bool IsValid() const { return m_bValid; }

    // Joins drive, directory (with the platform sub-directory when set), file name and
    // extension. False when the result does not fit the buffer (the buffer then holds "").
    bool GetFullPath(char *_pcBuffer, ui32x _uiSize) const;

    const char *GetDrive() const { return m_acDrive; }
    const char *GetDir() const { return m_acDir; }
    const char *GetFilename() const { return m_acFname; }
    const char *GetExt() const { return m_acExt; }
    const char *GetPlatformSubDir() const { return m_acSubDir; }

    // False (part unchanged) when the text does not fit.
    bool SetDrive(const char *_pcDrive);
    bool SetDir(const char *_pcDir);
    bool SetFilename(const char *_pcName);
    bool SetExt(const char *_pcExt);
    bool SetPlatformSubDir(const char *_pcSubDir);

    // The Windows path splitter: drive "X:" when the second character is ':', directory up to
    // and including the last separator, extension from the last dot after it. False when a
    // part does not fit its room (all parts are then empty).
    static bool SplitPath(const char *_pcPath, char *_pcDrive, char *_pcDir, char *_pcName, char *_pcExt);
    // The Windows path maker: a drive letter gets ':', a directory without a final separator
    // gets '\', an extension without a dot gets one. False when the result does not fit.
    static bool MakePath(char *_pcBuffer, ui32x _uiSize, const char *_pcDrive, const char *_pcDir,
                         const char *_pcName, const char *_pcExt);

private:
    char m_acDrive[DRIVE_SIZE];
    char m_acDir[PART_SIZE];
    char m_acFname[PART_SIZE];
    char m_acExt[PART_SIZE];
    char m_acSubDir[PART_SIZE];
    bool m_bValid;
};

// Candidate places for a file named in a scene: as given, its name alone, beside the scene
// (with and without the file's own folder), and in the default folder when one is set.
class FileSearchPath
{
public:
    static constexpr ui32x PATH_SIZE = 260;

    FileSearchPath();

    // False (and cleared) when the path is longer than 259 characters; null or "" clears it.
    bool SetSoughtName(const char *_pcPath);
    // The reference folder becomes the drive and directory of the given file.
    bool SetReferenceFolder(const char *_pcFile);
    void Reset() { m_uiNextPath = 0; }

    // The next candidate, advancing; false when none is left. A candidate that does not fit
    // the buffer is passed over.
    bool NextCandidatePath(char *_pcBuffer, ui32x _uiSize);

    // The process-wide default folder (at most 259 characters; longer is refused).
    static bool SetDefaultFolder(const char *_pcPath);
    static const char *GetDefaultFolder();

private:
    ui32x m_uiNextPath;
    char m_acFilePath[PATH_SIZE];
    char m_acReferencePath[PATH_SIZE];
};

// The engine's default search path text (the folder set by FileSearchPath::SetDefaultFolder).
inline const char *NiDefaultSearchPath()
{
    return FileSearchPath::GetDefaultFolder();
}
