// Affine 4x4 matrices used with row vectors (p' = p x M, translation in row 3), vectors and
// points transformed by them, and a stack of matrices kept in a memory block.
#pragma once
#include "platform/Types.h"

class Mem_CBlock;
struct CMatrix;

struct CVector
{
    f32x m_fX, m_fY, m_fZ;
    // v x linear part.
    static void MultiplyMatrix(CVector &_roResult, const CMatrix &_roMatrix, const CVector &_roVector);
};

struct CVertex
{
    f32x m_fX, m_fY, m_fZ;
    // p x linear part + translation.
    static void MultiplyMatrix(CVertex &_roResult, const CMatrix &_roMatrix, const CVertex &_roVertex);
};

struct CMatrix
{
    f32x m_a16_fData[16]; // row-major

    f32x &operator()(i32x _iRow, i32x _iColumn) { return m_a16_fData[_iRow * 4 + _iColumn]; }
    f32x operator()(i32x _iRow, i32x _iColumn) const { return m_a16_fData[_iRow * 4 + _iColumn]; }

    void m_fn_vSetIdentity();
    // result = src2 x src1: a point moved by the result is moved by src2, then by src1.
    static void Multiply(CMatrix &_roResult, const CMatrix &_roSource1, const CMatrix &_roSource2);
    // Returns 1 / determinant of the linear part, or the determinant itself, leaving the
    // result untouched, when the matrix cannot be inverted (|d| <= 0.0001).
    static f32x Invert(CMatrix &_roResult, const CMatrix &_roSource);
};

class Basic_MatrixStack
{
public:
    Basic_MatrixStack(Mem_CBlock *_poBlock, i32x _iMatrixStackSize);
    ~Basic_MatrixStack();
    Basic_MatrixStack(const Basic_MatrixStack &) = delete;
    Basic_MatrixStack &operator=(const Basic_MatrixStack &) = delete;

    i32x m_fn_iGetSize() const { return m_iSize; }
    i32x m_fn_iGetTop() const { return m_iTop; }
    // Null outside the stack.
    CMatrix *m_fn_poGetMatrix(i32x _iIndex);
    i32x *m_fn_piGetFlag(i32x _iIndex);

private:
    Mem_CBlock *m_poBlock;
    CMatrix *m_a_oMatrices;
    i32x *m_a_iFlags;
    i32x m_iSize;
    i32x m_iTop;
    i32x m_iCounter;
};
