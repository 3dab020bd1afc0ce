#pragma once
// Reads a DWG drawing through the drawing toolkit into the entity model, then prepares
// per-kind lists with resolved colours and the contents of inserted blocks placed
// (BuildEntityLists), from which the drawing's scene nodes are made.
#include <array>
#include <list>
#include <string>
#include <vector>

#include "plans/import/DwgEntities.h"
#include "plans/import/DwgTables.h"

// Starts the drawing toolkit with "AdInit.dat" of the folder `path` names (up to its
// last '\' or '/'). False, with the toolkit's error on standard output, when it fails.
bool InitDwgToolkit(const std::string& path);

class AfcDwgReader {
public:
    AfcDwgReader();
    // Frees the objects still in its object lists (entities to line types).
    ~AfcDwgReader();
    AfcDwgReader(const AfcDwgReader&) = delete;
    AfcDwgReader& operator=(const AfcDwgReader&) = delete;

    // Reads the drawing at `path` (GBK); a failure is only written to standard output.
    // The toolkit must have been started (InitDwgToolkit); it is shut down on every path.
    void LoadDwg(const std::string& path);
    void ReadSpaceEntities(DwgToolkit::Drawing* drawing);
    void ReadBlocks(DwgToolkit::Drawing* drawing);
    void ReadLayers(DwgToolkit::Drawing* drawing);
    void ReadLineTypes(DwgToolkit::Drawing* drawing);
    void ReadEntity(DwgToolkit::Drawing* drawing, DwgToolkit::EntityHeader& header,
                    const DwgToolkit::EntityData& data);
    void BuildEntityLists();
    void ExpandInsert(const AfcEntInsert& insert, int r, int g, int b);

    std::list<AfcEntLine> lines;
    std::list<AfcEntCircle> circles;
    std::list<AfcEntText> texts;
    std::list<AfcEntArc> arcs;
    std::list<AfcEntSolid> solids;
    std::list<AfcEntLWPLine> lwPolylines;
    std::list<AfcEntTrace> traces;
    std::list<AfcEntEllipse> ellipses;
    std::list<AfcEntLeader> leaders;
    std::list<AfcEntPoint> points;
    ObjList insertEntities;
    ObjList dimensions;
    std::array<std::array<int, 3>, 250> colorTable;
    ObjList entities;
    ObjList blockHeaders;
    ObjList layers;
    ObjList lineTypes;

    // The drawing's insertion units as its header keeps them (0: none given).
    int insertionUnits = 0;
    // The model space's extents as the header keeps them, in drawing units; false when
    // the header gives none.
    bool haveExtents = false;
    CPoint3D extentsLow, extentsHigh;
    // The class type numbers of the open drawing (-1: none).
    int lwPolylineType = -1, imageType = -1, hatchType = -1, ole2FrameType = -1;

private:
    void ReadList(DwgToolkit::Drawing* drawing, const DwgToolkit::Handle8& container);
    // An old-style polyline (2D, 3D or polyface mesh) arrives as its POLYLINE entity, its
    // VERTEX entities and a SEQEND: gathered here, then read as a light-weight polyline
    // (2D and 3D) or as the mesh's visible edges (lines).
    struct PendingPolyline {
        bool active = false;
        DwgToolkit::EntityHeader header;
        int kind = 0, flags = 0;
        std::vector<dwg::Point3> points;
        std::vector<std::array<int, 4>> faces;
    };
    void FinishPolyline();
    PendingPolyline polyline;
};

// The standard colour numbers 0-249 as red, green, blue (0-255).
std::array<std::array<int, 3>, 250> StandardDwgColours();
