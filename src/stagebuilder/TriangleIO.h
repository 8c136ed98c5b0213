// The mesher's input and output records and its one call. The landscape's junction mesh goes
// through `triangulate`, which answers with a constrained Delaunay triangulation of a planar
// straight-line graph: points, constraint segments (which may cross) and hole seeds.
#pragma once

struct triangulateio
{
    double *pointlist;
    double *pointattributelist;
    int *pointmarkerlist;
    int numberofpoints;
    int numberofpointattributes;

    int *trianglelist;
    double *triangleattributelist;
    double *trianglearealist;
    int *neighborlist;
    int numberoftriangles;
    int numberofcorners;
    int numberoftriangleattributes;

    int *segmentlist;
    int *segmentmarkerlist;
    int numberofsegments;

    double *holelist;
    int numberofholes;

    double *regionlist;
    int numberofregions;

    int *edgelist;
    int *edgemarkerlist;
    double *normlist;
    int numberofedges;
};

// Switches honoured: "z" (zero-based numbers; without it numbers start at 1), "p" (the
// segments constrain the mesh and the triangles outside them and around the holes are
// eaten), "V" (a statistics line in the log). Others are ignored.
// Output arrays come from malloc and belong to the caller; the output's holelist is the
// input's own array (free it once). Failure throws an int and leaves the output zeroed.
void triangulate(const char *_szSwitches, triangulateio *_poIn, triangulateio *_poOut, triangulateio *_poVoronoi);
