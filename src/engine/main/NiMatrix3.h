// Row-major 3x3 matrix of the engine. Vectors are columns: M x v.
#pragma once
#include "engine/main/NiPoint3.h"
#include "platform/Types.h"

class NiBinaryStream;

class NiMatrix3
{
public:
    // m_pEntry[row][column].
    f32x m_pEntry[3][3];

    constexpr NiMatrix3() : m_pEntry{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}} {}
    constexpr NiMatrix3(f32x _f00, f32x _f01, f32x _f02, f32x _f10, f32x _f11, f32x _f12, f32x _f20, f32x _f21, f32x _f22)
        : m_pEntry{{_f00, _f01, _f02}, {_f10, _f11, _f12}, {_f20, _f21, _f22}}
    {
    }
    // From three column vectors.
    NiMatrix3(const NiPoint3 &_rkCol0, const NiPoint3 &_rkCol1, const NiPoint3 &_rkCol2) { SetCols(_rkCol0, _rkCol1, _rkCol2); }

    f32x GetEntry(ui32x _uiRow, ui32x _uiCol) const { return m_pEntry[_uiRow][_uiCol]; }
    void SetEntry(ui32x _uiRow, ui32x _uiCol, f32x _fValue) { m_pEntry[_uiRow][_uiCol] = _fValue; }

    void MakeZero();
    void MakeIdentity();
    void MakeDiagonal(f32x _f0, f32x _f1, f32x _f2);
    // Rows (1, 0, 0), (0, c, s), (0, -s, c).
    void MakeXRotation(f32x _fAngle);
    // Rows (c, 0, -s), (0, 1, 0), (s, 0, c).
    void MakeYRotation(f32x _fAngle);
    // Rows (c, s, 0), (-s, c, 0), (0, 0, 1).
    void MakeZRotation(f32x _fAngle);
    // About a unit axis.
    void MakeRotation(f32x _fAngle, f32x _fX, f32x _fY, f32x _fZ);
    void MakeRotation(f32x _fAngle, const NiPoint3 &_rkAxis) { MakeRotation(_fAngle, _rkAxis.x, _rkAxis.y, _rkAxis.z); }

    void SetRow(ui32x _uiRow, const NiPoint3 &_rkRow);
    void GetRow(ui32x _uiRow, NiPoint3 &_rkRow) const;
    void SetCol(ui32x _uiCol, const NiPoint3 &_rkCol);
    void GetCol(ui32x _uiCol, NiPoint3 &_rkCol) const;
    void SetCols(const NiPoint3 &_rkCol0, const NiPoint3 &_rkCol1, const NiPoint3 &_rkCol2);

    bool operator==(const NiMatrix3 &_rkM) const;
    bool operator!=(const NiMatrix3 &_rkM) const { return !(*this == _rkM); }
    NiMatrix3 operator+(const NiMatrix3 &_rkM) const;
    NiMatrix3 operator-(const NiMatrix3 &_rkM) const;
    NiMatrix3 operator*(const NiMatrix3 &_rkM) const;
    NiMatrix3 operator*(f32x _fS) const;
    NiMatrix3 MultiplyScalar(f32x _fS) const { return *this * _fS; }
    NiPoint3 operator*(const NiPoint3 &_rkP) const;
    NiPoint3 MultiplyPoint(const NiPoint3 &_rkP) const { return *this * _rkP; }
    // Transposed this x other.
    NiMatrix3 TransposeMultiply(const NiMatrix3 &_rkM) const;
    NiMatrix3 Transpose() const;
    // The adjugate over the determinant; the zero matrix when |det| is not above 1e-6.
    NiMatrix3 Inverse() const;
    // False (output unspecified) when |det| is not above 1e-6.
    bool Inverse(NiMatrix3 &_rkInverse) const;
    f32x Determinant() const;

    // Euler angles of R = X(x) Y(y) Z(z) in this engine's convention; false in gimbal lock
    // (y at +-pi/2), where z is 0 and x takes the whole turn.
    bool ExtractAnglesXYZ(f32x &_rfX, f32x &_rfY, f32x &_rfZ) const;

    // Eigenvalues and unit eigenvectors of a symmetric matrix (tridiagonal reduction, then QL
    // with implicit shifts). The vectors form a right-handed set. False when an eigenvalue
    // needed more than 32 iterations.
    bool EigenSolveSymmetric(f32x _afValues[3], NiPoint3 _akVectors[3]) const;

    // Every element of magnitude at most 1e-8 becomes exactly 0.
    void FlushTinyToZero();

    // Array forms: points M p + translation, normals by the transposed matrix, and both in one
    // pass.
    void TransformVertices(ui32x _uiCount, const NiPoint3 *_pkIn, NiPoint3 *_pkOut, const NiPoint3 &_rkTranslate) const;
    void TransformNormals(ui32x _uiCount, const NiPoint3 *_pkIn, NiPoint3 *_pkOut) const;
    void TransformVerticesAndNormals(ui32x _uiCount, const NiPoint3 *_pkInPoints, NiPoint3 *_pkOutPoints,
                                     const NiPoint3 *_pkInNormals, NiPoint3 *_pkOutNormals,
                                     const NiPoint3 &_rkTranslate) const;

    // Stream form: nine floats row by row. Saving flushes tiny elements to zero in place first.
    bool LoadBinary(NiBinaryStream &_rkStream);
    bool SaveBinary(NiBinaryStream &_rkStream);

    // "%s = ((%g,%g,%g),(%g,%g,%g),(%g,%g,%g))"
    char *GetViewerString(const char *_pcLabel) const;

    static const NiMatrix3 ZERO;
    static const NiMatrix3 IDENTITY;
};

// Row vector times matrix: the transposed matrix times the vector.
NiPoint3 operator*(const NiPoint3 &_rkP, const NiMatrix3 &_rkM);
