// The route profile: the altitude of a scene spline turned into a flat textured strip
// (the stage profile of the menus), cobbled zones on the other half of the texture.
#pragma once
#include "msh/Msh_Types.h"

class Msh_Spline;
class Msh_Mesh;
class Msh_Element;

class Msh_Profile
{
public:
    explicit Msh_Profile(Mem_CBlock *_poMemoryBlock);
    ~Msh_Profile();
    Msh_Profile(const Msh_Profile &) = delete;
    Msh_Profile &operator=(const Msh_Profile &) = delete;

    void SetSpline(Msh_Spline *_poSpline) { m_poSpline = _poSpline; }
    void SetNumVertices(i32x _iNumVertices) { m_iNumVertices = _iNumVertices; }
    // False, and no scene, without a spline or with fewer than two vertices.
    bool Build();
    Msh_Scene *GetScene() const { return m_poScene; }
    // The caller takes the scene over.
    Msh_Scene *TakeScene();

    Mem_CBlock *m_poMemoryBlock;
    Msh_Spline *m_poSpline;
    i32x m_iNumVertices;
    ui32x m_uiReserved;
    Msh_Scene *m_poScene;
    Msh_Mesh *m_poMesh;
    Msh_Element *m_poElement;
};
