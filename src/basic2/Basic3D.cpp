// Affine matrix products and inverses, vector and point transforms, the matrix stack.
#include "basic2/Basic3D.h"
#include "basic/Assert.h"
#include "memory/Mem_Block.h"
#include <cmath>
#include <cstring>

// Implements affine matrix math for row vectors and a fixed-size array of matrices with one flag
// each. Products and inverses are built in a local matrix, given a constant last column of 0, 0,
// 0, 1, then copied to the result. Vectors and vertices read just the first three columns, so no
// transform divides by a fourth coordinate. The stack takes both its arrays from one memory block
// and keeps a size of 0 unless both were obtained, which is what its accessors test.
void CMatrix::m_fn_vSetIdentity()
{
    memset(m_a16_fData, 0, sizeof(m_a16_fData));
    m_a16_fData[0] = m_a16_fData[5] = m_a16_fData[10] = m_a16_fData[15] = 1.0f;
}

static void s_fn_vSetLastColumn(CMatrix &_roMatrix)
{
    _roMatrix(0, 3) = 0.0f;
    _roMatrix(1, 3) = 0.0f;
    _roMatrix(2, 3) = 0.0f;
    _roMatrix(3, 3) = 1.0f;
}

void CMatrix::Multiply(CMatrix &_roResult, const CMatrix &_roSource1, const CMatrix &_roSource2)
{
    ZV_ASSERT(&_roResult != &_roSource1 && &_roResult != &_roSource2, "Cannot multiply two matrices in one of the two.");
    // Built aside, so that a result that is also a source still gets the right product.
    CMatrix oProduct;
    for (i32x iRow = 0; iRow < 4; ++iRow)
        for (i32x iColumn = 0; iColumn < 3; ++iColumn)
        {
            f32x fSum = 0.0f;
            // Row 3 of the second source brings its translation through the first: an x
            // translation of 5, then a scale of 2 with translation 3, gives 5 * 2 + 1 * 3 = 13.
            // This relies on that source's last column being 0, 0, 0, 1.
            for (i32x k = 0; k < 4; ++k)
                fSum += _roSource2(iRow, k) * _roSource1(k, iColumn);
            oProduct(iRow, iColumn) = fSum;
        }
    s_fn_vSetLastColumn(oProduct);
    _roResult = oProduct;
}

f32x CMatrix::Invert(CMatrix &_roResult, const CMatrix &_roSource)
{
    ZV_ASSERT(&_roResult != &_roSource, "Cannot invert a matrix into itself.");
    const CMatrix &m = _roSource;
    f32x a3_a3_fCofactor[3][3] = {
        {m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1), m(1, 2) * m(2, 0) - m(1, 0) * m(2, 2), m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0)},
        {m(0, 2) * m(2, 1) - m(0, 1) * m(2, 2), m(0, 0) * m(2, 2) - m(0, 2) * m(2, 0), m(0, 1) * m(2, 0) - m(0, 0) * m(2, 1)},
        {m(0, 1) * m(1, 2) - m(0, 2) * m(1, 1), m(0, 2) * m(1, 0) - m(0, 0) * m(1, 2), m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0)},
    };
    // Expansion along the first row, reusing the cofactors already computed.
    f32x fDeterminant = m(0, 0) * a3_a3_fCofactor[0][0] + m(0, 1) * a3_a3_fCofactor[0][1] + m(0, 2) * a3_a3_fCofactor[0][2];
    // The absolute value lets mirroring matrices, whose determinant is negative, through. A
    // uniform scale of 0.04 gives 0.000064 and is refused.
    if (std::fabs(fDeterminant) <= 0.0001f)
        return fDeterminant;
    f32x fInverse = 1.0f / fDeterminant;
    CMatrix oInverse;
    // The inverse is the transposed cofactor matrix over the determinant.
    for (i32x iRow = 0; iRow < 3; ++iRow)
        for (i32x iColumn = 0; iColumn < 3; ++iColumn)
            oInverse(iRow, iColumn) = a3_a3_fCofactor[iColumn][iRow] * fInverse;
    // The new translation is the old one negated and taken through the inverted linear part: scale
    // 2 with x translation 6 gives -(6 * 0.5) = -3, so 1 goes to 8 and back to 1.
    for (i32x iColumn = 0; iColumn < 3; ++iColumn)
        oInverse(3, iColumn) = -(m(3, 0) * oInverse(0, iColumn) + m(3, 1) * oInverse(1, iColumn) + m(3, 2) * oInverse(2, iColumn));
    s_fn_vSetLastColumn(oInverse);
    _roResult = oInverse;
    return fInverse;
}

// Row 3 is left out, so a translation does not change a direction.
void CVector::MultiplyMatrix(CVector &_roResult, const CMatrix &_roMatrix, const CVector &_roVector)
{
    ZV_ASSERT(&_roResult != &_roVector, "Cannot multiply a vector by a matrix into the same vector.");
    const CMatrix &m = _roMatrix;
    // The copy keeps x and y readable after the result's are written, should both be the same
    // object.
    CVector oVector = _roVector;
    _roResult.m_fX = oVector.m_fX * m(0, 0) + oVector.m_fY * m(1, 0) + oVector.m_fZ * m(2, 0);
    _roResult.m_fY = oVector.m_fX * m(0, 1) + oVector.m_fY * m(1, 1) + oVector.m_fZ * m(2, 1);
    _roResult.m_fZ = oVector.m_fX * m(0, 2) + oVector.m_fY * m(1, 2) + oVector.m_fZ * m(2, 2);
}

void CVertex::MultiplyMatrix(CVertex &_roResult, const CMatrix &_roMatrix, const CVertex &_roVertex)
{
    ZV_ASSERT(&_roResult != &_roVertex, "Cannot multiply a vertex by a matrix into the same vertex.");
    const CMatrix &m = _roMatrix;
    CVertex oPoint = _roVertex;
    _roResult.m_fX = oPoint.m_fX * m(0, 0) + oPoint.m_fY * m(1, 0) + oPoint.m_fZ * m(2, 0) + m(3, 0);
    _roResult.m_fY = oPoint.m_fX * m(0, 1) + oPoint.m_fY * m(1, 1) + oPoint.m_fZ * m(2, 1) + m(3, 1);
    _roResult.m_fZ = oPoint.m_fX * m(0, 2) + oPoint.m_fY * m(1, 2) + oPoint.m_fZ * m(2, 2) + m(3, 2);
}

Basic_MatrixStack::Basic_MatrixStack(Mem_CBlock *_poBlock, i32x _iMatrixStackSize)
    : m_poBlock(_poBlock), m_a_oMatrices(nullptr), m_a_iFlags(nullptr), m_iSize(0), m_iTop(0), m_iCounter(0)
{
    ZV_ASSERT(_iMatrixStackSize > 0, "Bad parameter.");
    // The upper bound keeps the byte count of the matrices within a signed 32-bit integer.
    if (_iMatrixStackSize <= 0 || _iMatrixStackSize > 0x7FFFFFFF / (i32x)sizeof(CMatrix))
        return;
    m_a_oMatrices = (CMatrix *)fn_p_vMemAlloc(_iMatrixStackSize * (i32x)sizeof(CMatrix), m_poBlock);
    m_a_iFlags = (i32x *)fn_p_vMemAlloc(_iMatrixStackSize * (i32x)sizeof(i32x), m_poBlock);
    if (!m_a_oMatrices || !m_a_iFlags)
    {
        // One of the two allocations may have succeeded. Clearing the pointers afterwards keeps
        // the destructor from freeing it again.
        fn_vMemFree(m_a_oMatrices, m_poBlock);
        fn_vMemFree(m_a_iFlags, m_poBlock);
        m_a_oMatrices = nullptr;
        m_a_iFlags = nullptr;
        return;
    }
    m_iSize = _iMatrixStackSize;
    memset(m_a_iFlags, 0, (size_t)m_iSize * sizeof(i32x));
    // Only entry 0 starts as identity; the others must be written before they are read.
    m_a_oMatrices[0].m_fn_vSetIdentity();
}

Basic_MatrixStack::~Basic_MatrixStack()
{
    fn_vMemFree(m_a_oMatrices, m_poBlock);
    fn_vMemFree(m_a_iFlags, m_poBlock);
}

// The index is checked against the capacity, not the top, and a failed construction yields null
// for every index.
CMatrix *Basic_MatrixStack::m_fn_poGetMatrix(i32x _iIndex)
{
    return (_iIndex >= 0 && _iIndex < m_iSize) ? &m_a_oMatrices[_iIndex] : nullptr;
}

i32x *Basic_MatrixStack::m_fn_piGetFlag(i32x _iIndex)
{
    return (_iIndex >= 0 && _iIndex < m_iSize) ? &m_a_iFlags[_iIndex] : nullptr;
}
