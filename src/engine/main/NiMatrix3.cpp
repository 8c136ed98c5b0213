// Products, inverse, rotations, Euler angles and the symmetric eigen-solver of NiMatrix3.
#include "engine/main/NiMatrix3.h"
#include "engine/main/NiMath.h"
#include <cmath>

// Implements the arithmetic of a row-major 3x3 matrix acting on column vectors, so in a product A
// * B the right factor acts first. The operators build their result in a local matrix or a new
// point and return it, which lets a caller assign back to an operand. The eigen-solver runs in two
// dependent steps: a reduction to tridiagonal form fills the rotation, the diagonal and the
// sub-diagonal, and the QL iteration then works on those same three in place.
constinit const NiMatrix3 NiMatrix3::ZERO(0, 0, 0, 0, 0, 0, 0, 0, 0);
// constinit forces compile-time initialisation, so both constants are ready before a static
// initialiser in another source file can read them.
constinit const NiMatrix3 NiMatrix3::IDENTITY(1, 0, 0, 0, 1, 0, 0, 0, 1);

void NiMatrix3::MakeZero()
{
    *this = ZERO;
}

void NiMatrix3::MakeIdentity()
{
    *this = IDENTITY;
}

void NiMatrix3::MakeDiagonal(f32x _f0, f32x _f1, f32x _f2)
{
    *this = NiMatrix3(_f0, 0, 0, 0, _f1, 0, 0, 0, _f2);
}

// A positive angle turns against the right-hand rule for column vectors: with a quarter turn, (0,
// 1, 0) becomes (0, 0, -1). The Y and Z forms and MakeRotation keep the same sense.
void NiMatrix3::MakeXRotation(f32x _fAngle)
{
    f32x fC = std::cos(_fAngle), fS = std::sin(_fAngle);
    *this = NiMatrix3(1, 0, 0, 0, fC, fS, 0, -fS, fC);
}

void NiMatrix3::MakeYRotation(f32x _fAngle)
{
    f32x fC = std::cos(_fAngle), fS = std::sin(_fAngle);
    *this = NiMatrix3(fC, 0, -fS, 0, 1, 0, fS, 0, fC);
}

void NiMatrix3::MakeZRotation(f32x _fAngle)
{
    f32x fC = std::cos(_fAngle), fS = std::sin(_fAngle);
    *this = NiMatrix3(fC, fS, 0, -fS, fC, 0, 0, 0, 1);
}

void NiMatrix3::MakeRotation(f32x _fAngle, f32x _fX, f32x _fY, f32x _fZ)
{
    // The axis must have length 1: the trace is then 1 + 2 * fC, as a rotation needs. With axis
    // (1, 0, 0) the nine terms reduce to the rows of MakeXRotation.
    f32x fC = std::cos(_fAngle), fS = std::sin(_fAngle), fT = 1.0f - fC;
    m_pEntry[0][0] = fC + _fX * _fX * fT;
    m_pEntry[0][1] = _fX * _fY * fT + fS * _fZ;
    m_pEntry[0][2] = _fX * _fZ * fT - fS * _fY;
    m_pEntry[1][0] = _fX * _fY * fT - fS * _fZ;
    m_pEntry[1][1] = fC + _fY * _fY * fT;
    m_pEntry[1][2] = _fY * _fZ * fT + fS * _fX;
    m_pEntry[2][0] = _fX * _fZ * fT + fS * _fY;
    m_pEntry[2][1] = _fY * _fZ * fT - fS * _fX;
    m_pEntry[2][2] = fC + _fZ * _fZ * fT;
}

void NiMatrix3::SetRow(ui32x _uiRow, const NiPoint3 &_rkRow)
{
    m_pEntry[_uiRow][0] = _rkRow.x;
    m_pEntry[_uiRow][1] = _rkRow.y;
    m_pEntry[_uiRow][2] = _rkRow.z;
}

void NiMatrix3::GetRow(ui32x _uiRow, NiPoint3 &_rkRow) const
{
    _rkRow = NiPoint3(m_pEntry[_uiRow][0], m_pEntry[_uiRow][1], m_pEntry[_uiRow][2]);
}

void NiMatrix3::SetCol(ui32x _uiCol, const NiPoint3 &_rkCol)
{
    m_pEntry[0][_uiCol] = _rkCol.x;
    m_pEntry[1][_uiCol] = _rkCol.y;
    m_pEntry[2][_uiCol] = _rkCol.z;
}

void NiMatrix3::GetCol(ui32x _uiCol, NiPoint3 &_rkCol) const
{
    _rkCol = NiPoint3(m_pEntry[0][_uiCol], m_pEntry[1][_uiCol], m_pEntry[2][_uiCol]);
}

void NiMatrix3::SetCols(const NiPoint3 &_rkCol0, const NiPoint3 &_rkCol1, const NiPoint3 &_rkCol2)
{
    SetCol(0, _rkCol0);
    SetCol(1, _rkCol1);
    SetCol(2, _rkCol2);
}

bool NiMatrix3::operator==(const NiMatrix3 &_rkM) const
{
    // Exact float comparison without tolerance: 0 equals -0, and a matrix holding a NaN differs
    // even from itself.
    for (i32x iR = 0; iR < 3; iR++)
        for (i32x iC = 0; iC < 3; iC++)
            if (m_pEntry[iR][iC] != _rkM.m_pEntry[iR][iC])
                return false;
    return true;
}

NiMatrix3 NiMatrix3::operator+(const NiMatrix3 &_rkM) const
{
    NiMatrix3 kResult;
    for (i32x iR = 0; iR < 3; iR++)
        for (i32x iC = 0; iC < 3; iC++)
            kResult.m_pEntry[iR][iC] = m_pEntry[iR][iC] + _rkM.m_pEntry[iR][iC];
    return kResult;
}

NiMatrix3 NiMatrix3::operator-(const NiMatrix3 &_rkM) const
{
    NiMatrix3 kResult;
    for (i32x iR = 0; iR < 3; iR++)
        for (i32x iC = 0; iC < 3; iC++)
            kResult.m_pEntry[iR][iC] = m_pEntry[iR][iC] - _rkM.m_pEntry[iR][iC];
    return kResult;
}

NiMatrix3 NiMatrix3::operator*(const NiMatrix3 &_rkM) const
{
    NiMatrix3 kResult;
    for (i32x iR = 0; iR < 3; iR++)
        for (i32x iC = 0; iC < 3; iC++)
            kResult.m_pEntry[iR][iC] = m_pEntry[iR][0] * _rkM.m_pEntry[0][iC] + m_pEntry[iR][1] * _rkM.m_pEntry[1][iC] +
                                       m_pEntry[iR][2] * _rkM.m_pEntry[2][iC];
    return kResult;
}

NiMatrix3 NiMatrix3::operator*(f32x _fS) const
{
    NiMatrix3 kResult;
    for (i32x iR = 0; iR < 3; iR++)
        for (i32x iC = 0; iC < 3; iC++)
            kResult.m_pEntry[iR][iC] = m_pEntry[iR][iC] * _fS;
    return kResult;
}

NiPoint3 NiMatrix3::operator*(const NiPoint3 &_rkP) const
{
    return NiPoint3(m_pEntry[0][0] * _rkP.x + m_pEntry[0][1] * _rkP.y + m_pEntry[0][2] * _rkP.z,
                    m_pEntry[1][0] * _rkP.x + m_pEntry[1][1] * _rkP.y + m_pEntry[1][2] * _rkP.z,
                    m_pEntry[2][0] * _rkP.x + m_pEntry[2][1] * _rkP.y + m_pEntry[2][2] * _rkP.z);
}

NiPoint3 operator*(const NiPoint3 &_rkP, const NiMatrix3 &_rkM)
{
    return NiPoint3(_rkP.x * _rkM.m_pEntry[0][0] + _rkP.y * _rkM.m_pEntry[1][0] + _rkP.z * _rkM.m_pEntry[2][0],
                    _rkP.x * _rkM.m_pEntry[0][1] + _rkP.y * _rkM.m_pEntry[1][1] + _rkP.z * _rkM.m_pEntry[2][1],
                    _rkP.x * _rkM.m_pEntry[0][2] + _rkP.y * _rkM.m_pEntry[1][2] + _rkP.z * _rkM.m_pEntry[2][2]);
}

// Pairs columns with columns, which equals Transpose() * _rkM without the temporary. For a
// rotation the transpose is the inverse, so R.TransposeMultiply(R) is the identity up to rounding.
NiMatrix3 NiMatrix3::TransposeMultiply(const NiMatrix3 &_rkM) const
{
    NiMatrix3 kResult;
    for (i32x iR = 0; iR < 3; iR++)
        for (i32x iC = 0; iC < 3; iC++)
            kResult.m_pEntry[iR][iC] = m_pEntry[0][iR] * _rkM.m_pEntry[0][iC] + m_pEntry[1][iR] * _rkM.m_pEntry[1][iC] +
                                       m_pEntry[2][iR] * _rkM.m_pEntry[2][iC];
    return kResult;
}

NiMatrix3 NiMatrix3::Transpose() const
{
    return NiMatrix3(m_pEntry[0][0], m_pEntry[1][0], m_pEntry[2][0], m_pEntry[0][1], m_pEntry[1][1], m_pEntry[2][1],
                     m_pEntry[0][2], m_pEntry[1][2], m_pEntry[2][2]);
}

f32x NiMatrix3::Determinant() const
{
    // Expansion along the first row; the minus sign of the middle cofactor is folded in by
    // swapping its two products.
    return m_pEntry[0][0] * (m_pEntry[1][1] * m_pEntry[2][2] - m_pEntry[1][2] * m_pEntry[2][1]) +
           m_pEntry[0][1] * (m_pEntry[1][2] * m_pEntry[2][0] - m_pEntry[1][0] * m_pEntry[2][2]) +
           m_pEntry[0][2] * (m_pEntry[1][0] * m_pEntry[2][1] - m_pEntry[1][1] * m_pEntry[2][0]);
}

// The adjugate is computed in full before the output is written, so _rkInverse may be this very
// object; on failure it is left untouched.
bool NiMatrix3::Inverse(NiMatrix3 &_rkInverse) const
{
    const f32x(*m)[3] = m_pEntry;
    NiMatrix3 kAdj(m[1][1] * m[2][2] - m[1][2] * m[2][1], m[0][2] * m[2][1] - m[0][1] * m[2][2],
                   m[0][1] * m[1][2] - m[0][2] * m[1][1], m[1][2] * m[2][0] - m[1][0] * m[2][2],
                   m[0][0] * m[2][2] - m[0][2] * m[2][0], m[0][2] * m[1][0] - m[0][0] * m[1][2],
                   m[1][0] * m[2][1] - m[1][1] * m[2][0], m[0][1] * m[2][0] - m[0][0] * m[2][1],
                   m[0][0] * m[1][1] - m[0][1] * m[1][0]);
    f32x fDet = m[0][0] * kAdj.m_pEntry[0][0] + m[0][1] * kAdj.m_pEntry[1][0] + m[0][2] * kAdj.m_pEntry[2][0];
    // The limit is absolute, so size counts too: a uniform scale of 0.005 has determinant 1.25e-7
    // and is refused as singular.
    if (std::fabs(fDet) <= 1e-06f)
        return false;
    _rkInverse = kAdj * (1.0f / fDet);
    return true;
}

NiMatrix3 NiMatrix3::Inverse() const
{
    NiMatrix3 kInverse;
    if (!Inverse(kInverse))
        return ZERO;
    return kInverse;
}

bool NiMatrix3::ExtractAnglesXYZ(f32x &_rfX, f32x &_rfY, f32x &_rfZ) const
{
    // In X(x) Y(y) Z(z) the entry [0][2] is -sin(y). Rounding can push it slightly past 1 in
    // magnitude, where asin would give NaN, so the ends are set directly.
    f32x fSinY = m_pEntry[0][2];
    if (fSinY <= -1.0f)
        _rfY = NI_HALF_PI;
    else if (fSinY >= 1.0f)
        _rfY = -NI_HALF_PI;
    else
        _rfY = -std::asin(fSinY);

    if (-NI_HALF_PI < _rfY && _rfY < NI_HALF_PI)
    {
        // Here cos(y) is positive and cancels in both quotients: [1][2] and [2][2] are
        // sin(x)cos(y) and cos(x)cos(y), and [0][1] and [0][0] are the same for z. The two minus
        // signs cancel, leaving x = atan2([1][2], [2][2]).
        _rfX = -FastArcTan2(-m_pEntry[1][2], m_pEntry[2][2]);
        _rfZ = -FastArcTan2(-m_pEntry[0][1], m_pEntry[0][0]);
        return true;
    }
    // Gimbal lock: only x + z or x - z is defined; z is taken as 0.
    _rfZ = 0.0f;
    f32x fAngle = FastArcTan2(m_pEntry[1][0], m_pEntry[1][1]);
    _rfX = _rfY > 0.0f ? -fAngle : fAngle;
    return false;
}

namespace
{
// Householder reduction of a symmetric 3x3 matrix to tridiagonal form: the rotation in
// _rkRot, the diagonal and the sub-diagonal (last entry 0).
void fn_vTridiagonal(const NiMatrix3 &_rkM, NiMatrix3 &_rkRot, f32x _afDiag[3], f32x _afSubd[3])
{
    // Only the upper triangle is read; symmetry is assumed, not checked.
    f32x fM00 = _rkM.m_pEntry[0][0], fM01 = _rkM.m_pEntry[0][1], fM02 = _rkM.m_pEntry[0][2];
    f32x fM11 = _rkM.m_pEntry[1][1], fM12 = _rkM.m_pEntry[1][2], fM22 = _rkM.m_pEntry[2][2];
    _afDiag[0] = fM00;
    _afSubd[2] = 0.0f;
    // Entry [0][2] is all that keeps a symmetric 3x3 matrix from being tridiagonal; when it is
    // negligible the input passes through with the identity.
    if (std::fabs(fM02) >= 1e-08f)
    {
        // Turns (fM01, fM02) into (fLength, 0): for 3 and 4 the length is 5 and the unit pair
        // (0.6, 0.8), so the new sub-diagonal entry is 5 and [0][2] becomes 0.
        f32x fLength = std::sqrt(fM01 * fM01 + fM02 * fM02);
        f32x fInvLength = 1.0f / fLength;
        fM01 *= fInvLength;
        fM02 *= fInvLength;
        f32x fQ = 2.0f * fM01 * fM12 + fM02 * (fM22 - fM11);
        _afDiag[1] = fM11 + fM02 * fQ;
        _afDiag[2] = fM22 - fM02 * fQ;
        _afSubd[0] = fLength;
        _afSubd[1] = fM12 - fM01 * fQ;
        _rkRot = NiMatrix3(1, 0, 0, 0, fM01, fM02, 0, fM02, -fM01);
    }
    else
    {
        _afDiag[1] = fM11;
        _afDiag[2] = fM22;
        _afSubd[0] = fM01;
        _afSubd[1] = fM12;
        _rkRot = NiMatrix3::IDENTITY;
    }
}

// QL iteration with implicit shifts on the tridiagonal form, accumulating into _rkRot.
bool fn_bQLAlgorithm(NiMatrix3 &_rkRot, f32x _afDiag[3], f32x _afSubd[3])
{
    const i32x iMaxIterations = 32;
    for (i32x i0 = 0; i0 < 3; i0++)
    {
        i32x i1;
        for (i1 = 0; i1 < iMaxIterations; i1++)
        {
            i32x i2;
            // Finds the first negligible sub-diagonal entry from i0 on. Negligible means lost when
            // added to the magnitudes of its two diagonal neighbours: next to 1 and 1, a value of
            // 1e-8 leaves the float sum at 2.
            for (i2 = i0; i2 <= 1; i2++)
            {
                f32x fSum = std::fabs(_afDiag[i2]) + std::fabs(_afDiag[i2 + 1]);
                if (std::fabs(_afSubd[i2]) + fSum == fSum)
                    break;
            }
            // Entry i0 is already cut off, so _afDiag[i0] is an eigenvalue. Past this point
            // _afSubd[i0] is not negligible, hence not 0, and may be divided by.
            if (i2 == i0)
                break;

            f32x fG0 = (_afDiag[i0 + 1] - _afDiag[i0]) / (2.0f * _afSubd[i0]);
            f32x fG1 = std::sqrt(fG0 * fG0 + 1.0f);
            // The root takes the sign of fG0, so the denominator has a magnitude of at least 1 and
            // nothing cancels in it.
            if (fG0 < 0.0f)
                fG0 = _afDiag[i2] - _afDiag[i0] + _afSubd[i0] / (fG0 - fG1);
            else
                fG0 = _afDiag[i2] - _afDiag[i0] + _afSubd[i0] / (fG0 + fG1);

            f32x fSin = 1.0f, fCos = 1.0f, fP = 0.0f;
            for (i32x i3 = i2 - 1; i3 >= i0; i3--)
            {
                f32x fG2 = fCos * _afSubd[i3];
                fG1 = fSin * _afSubd[i3];
                f32x fTmp;
                // Sine and cosine come from a ratio with the larger value as divisor, so its
                // square cannot overflow. With fG0 = 3 and fG1 = 4: fCos is 0.75, fTmp 1.25, the
                // stored length 5, then fSin 0.8 and fCos 0.6.
                if (std::fabs(fG1) >= std::fabs(fG0))
                {
                    fCos = fG0 / fG1;
                    fTmp = std::sqrt(fCos * fCos + 1.0f);
                    _afSubd[i3 + 1] = fG1 * fTmp;
                    fSin = 1.0f / fTmp;
                    fCos *= fSin;
                }
                else
                {
                    fSin = fG1 / fG0;
                    fTmp = std::sqrt(fSin * fSin + 1.0f);
                    _afSubd[i3 + 1] = fG0 * fTmp;
                    fCos = 1.0f / fTmp;
                    fSin *= fCos;
                }
                fG0 = _afDiag[i3 + 1] - fP;
                fTmp = (_afDiag[i3] - fG0) * fSin + 2.0f * fG2 * fCos;
                fP = fSin * fTmp;
                _afDiag[i3 + 1] = fG0 + fP;
                fG0 = fCos * fTmp - fG2;
                // The same rotation is applied to columns i3 and i3 + 1 of _rkRot, so that its
                // columns end as the eigenvectors; fTmp saves the old value that both lines need.
                for (i32x i4 = 0; i4 < 3; i4++)
                {
                    fTmp = _rkRot.m_pEntry[i4][i3 + 1];
                    _rkRot.m_pEntry[i4][i3 + 1] = fSin * _rkRot.m_pEntry[i4][i3] + fCos * fTmp;
                    _rkRot.m_pEntry[i4][i3] = fCos * _rkRot.m_pEntry[i4][i3] - fSin * fTmp;
                }
            }
            _afDiag[i0] -= fP;
            _afSubd[i0] = fG0;
            // The first step of the loop above wrote this entry as scratch, so it is cleared
            // again.
            _afSubd[i2] = 0.0f;
        }
        if (i1 == iMaxIterations)
            return false;
    }
    return true;
}
} // namespace

bool NiMatrix3::EigenSolveSymmetric(f32x _afValues[3], NiPoint3 _akVectors[3]) const
{
    NiMatrix3 kRot;
    f32x afSubd[3];
    fn_vTridiagonal(*this, kRot, _afValues, afSubd);
    bool bOk = fn_bQLAlgorithm(kRot, _afValues, afSubd);
    // The reduction may have used a reflection, whose determinant is -1. A negated eigenvector is
    // still an eigenvector, so flipping the third column restores the handedness without touching
    // the values.
    if (kRot.Determinant() < 0.0f)
    {
        for (i32x iR = 0; iR < 3; iR++)
            kRot.m_pEntry[iR][2] = -kRot.m_pEntry[iR][2];
    }
    // Vector ui belongs to value ui; the values come in no sorted order. The vectors are written
    // even when the iteration failed.
    for (ui32x ui = 0; ui < 3; ui++)
        kRot.GetCol(ui, _akVectors[ui]);
    return bOk;
}

void NiMatrix3::FlushTinyToZero()
{
    for (i32x iR = 0; iR < 3; iR++)
        for (i32x iC = 0; iC < 3; iC++)
            if (std::fabs(m_pEntry[iR][iC]) <= 1e-08f)
                m_pEntry[iR][iC] = 0.0f;
}

void NiMatrix3::TransformVertices(ui32x _uiCount, const NiPoint3 *_pkIn, NiPoint3 *_pkOut, const NiPoint3 &_rkTranslate) const
{
    // No scale is applied here, so it has to be in the matrix already. Input and output may be the
    // same array, since each point is complete before it is stored.
    for (ui32x ui = 0; ui < _uiCount; ui++)
        _pkOut[ui] = *this * _pkIn[ui] + _rkTranslate;
}

void NiMatrix3::TransformNormals(ui32x _uiCount, const NiPoint3 *_pkIn, NiPoint3 *_pkOut) const
{
    for (ui32x ui = 0; ui < _uiCount; ui++)
        _pkOut[ui] = _pkIn[ui] * *this;
}

void NiMatrix3::TransformVerticesAndNormals(ui32x _uiCount, const NiPoint3 *_pkInPoints, NiPoint3 *_pkOutPoints,
                                            const NiPoint3 *_pkInNormals, NiPoint3 *_pkOutNormals,
                                            const NiPoint3 &_rkTranslate) const
{
    for (ui32x ui = 0; ui < _uiCount; ui++)
    {
        _pkOutPoints[ui] = *this * _pkInPoints[ui] + _rkTranslate;
        _pkOutNormals[ui] = _pkInNormals[ui] * *this;
    }
}
