/*
 * Models a wall as flat faces around its own centre, x along the wall, y across it and z up, and
 * converts it to a text record and back. SetWallByObjInfo() drives loading: it parses the name,
 * makes side pieces and openings, derives the top and end faces from the sides, then applies the
 * stored looks. The face map ties a face to its look record, so a face must be registered before
 * its look can be kept. Kind 0 is a side piece, 1 a top, end or border face, 2 an opening. Edits
 * change the sides first; the top and ends are rebuilt from them.
 */
#include "scene/walls/Wall.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include <osg/MatrixTransform>
#include <osgText/Text>
#include <osgUtil/IntersectionVisitor>
#include <osgUtil/LineSegmentIntersector>

#include "platform/CLocale.h"
#include "platform/Diagnostics.h"
#include "platform/Text.h"
#include "scene/rooms/FloorSurface.h"
#include "scene/objects/GeometryMath.h"
#include "scene/view/SceneGraph.h"
#include "scene/objects/UnitManager.h"
#include "scene/walls/WallLineRegistry.h"
#include "scene/walls/WallSettings.h"
#include "scene/links/WebClientLink.h"

namespace RENDERENGINE {

namespace {

const osg::Vec4 kWallWhite(1.0f, 1.0f, 1.0f, 1.0f);
constexpr std::size_t kNameFieldLimit = 255; // the reader's fixed field size

// Splits like reading tokens up to each separator: a separator at the very end does
// not start another (empty) token.
std::vector<std::string> SplitTokens(const std::string& text, char separator)
{
    std::vector<std::string> tokens;
    std::size_t begin = 0;
    // Empty tokens in the middle are kept, so "A##x" gives "A", "" and "x", while "A#5@#" gives
    // just two. The readers of the name string test for exactly three tokens and depend on this.
    while (begin < text.size()) {
        const std::size_t at = text.find(separator, begin);
        if (at == std::string::npos) {
            tokens.push_back(text.substr(begin));
            break;
        }
        tokens.push_back(text.substr(begin, at - begin));
        begin = at + 1;
    }
    return tokens;
}

// A price written as a whole number: truncated toward zero, kept in int range.
int TruncatePrice(float price)
{
    // NaN and both infinities give 0 here, so an infinite price does not reach the limits below.
    if (!std::isfinite(price))
        return 0;
    // INT_MAX as a float rounds up to 2147483648, which no longer fits an int. The comparison
    // therefore has to include equality, or the cast at the end would be undefined for that value.
    if (price >= static_cast<float>(INT_MAX))
        return INT_MAX;
    if (price <= static_cast<float>(INT_MIN))
        return INT_MIN;
    return static_cast<int>(price);
}

CWallSurface* AsWallSurface(osg::Drawable* drawable)
{
    return dynamic_cast<CWallSurface*>(drawable);
}

// Sets a side face's four corners. Faces on the positive side are wound the other way
// round (pair-swapped) so their vertex order matches a face built there. An opening
// stays undrawn.
void SetSideFaceVertices(CWallSurface* face, const osg::Vec3f& a, const osg::Vec3f& b,
                         const osg::Vec3f& c, const osg::Vec3f& d, float y)
{
    osg::ref_ptr<osg::Vec3Array> corners = new osg::Vec3Array;
    // At y 0 or above the order is b, a, d, c, which mirrors the winding that CreateWallSurface()
    // uses on that side. Callers can pass the same corner scheme for both sides.
    if (y >= 0.0f) {
        corners->push_back(b);
        corners->push_back(a);
        corners->push_back(d);
        corners->push_back(c);
    } else {
        corners->push_back(a);
        corners->push_back(b);
        corners->push_back(c);
        corners->push_back(d);
    }
    face->SetVertices(corners.get(), GL_POLYGON);
    // A draw count of zero hides the opening while its corners stay set.
    if (face->kind == 2)
        face->setPrimitiveSet(0, new osg::DrawArrays(GL_POLYGON, 0, 0));
}

// Joins the boxes of the side pieces on one side of the wall; openings, borders, top and ends do
// not count. Without a matching piece it returns false and leaves min and max as they were, so
// callers that pass fresh vectors go on with zeros.
bool SideExtents(const CWallFaceMap& faces, bool positive, osg::Vec3f& min, osg::Vec3f& max)
{
    bool found = false;
    for (const CWallFaceMap::Entry& entry : faces) {
        if (entry.face->kind != 0)
            continue;
        // A side piece lies in a plane of constant y, so one vertex is enough to tell its side.
        const float y = entry.face->FirstVertex().y();
        // The negated tests leave a face at y 0 out of both sides.
        if (positive ? !(y > 0.0f) : !(y < 0.0f))
            continue;
        osg::Vec3f faceMin, faceMax;
        entry.face->GetExtents(faceMin, faceMax);
        if (!found) {
            min = faceMin;
            max = faceMax;
            found = true;
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            min[i] = std::min(min[i], faceMin[i]);
            max[i] = std::max(max[i], faceMax[i]);
        }
    }
    return found;
}

} // namespace

// --- CWallFaceMap ---

bool CWallFaceMap::Insert(CWallSurface* face)
{
    // A face that is already present keeps its record. UpdateTopAndEndSurfaces() counts on that
    // when it registers the same three faces again after a geometry change.
    if (Contains(face))
        return false;
    m_entries.push_back({face, CSceneObjectPart{}});
    return true;
}

// Searches linearly and returns the record itself for editing, or null for an unregistered face.
// The pointer is good until that entry is erased or the map is cleared.
CSceneObjectPart* CWallFaceMap::Find(const CWallSurface* face)
{
    for (Entry& entry : m_entries)
        if (entry.face == face)
            return &entry.part;
    return nullptr;
}

const CSceneObjectPart* CWallFaceMap::Find(const CWallSurface* face) const
{
    for (const Entry& entry : m_entries)
        if (entry.face == face)
            return &entry.part;
    return nullptr;
}

void CWallFaceMap::Erase(const CWallSurface* face)
{
    m_entries.remove_if([face](const Entry& entry) { return entry.face == face; });
}

// --- Lifecycle ---

CWall::CWall(const ObjInfo* info)
    : topSurface(new CWallSurface), startSurface(new CWallSurface), finishSurface(new CWallSurface),
      thickness(g_wallThickness), worldMiddleLine(new osg::LineSegment)
{
    // This is the default kind; a given info replaces it in SetWallByObjInfo().
    kind = 13;
    if (info) {
        SetWallByObjInfo(info);
        // The wall has no parent transform yet, so the placement has to come from the info. The
        // faces are built beforehand because the middle line is measured from them.
        RegisterWallMiddleLine(this, info);
        CreateAuxDrawables();
    }
    valid = true;
}

CWall::~CWall()
{
    // A wall taken out through RemoveFromScene() has been unregistered before, so the registry
    // must accept a second call for the same wall.
    UnregisterWallMiddleLine(this);
}

void CWall::Clear()
{
    // The top and end faces are emptied but stay allocated, since later rebuilds reuse these three
    // objects. The wall's name and its registry entry are left alone.
    topSurface->ClearFaceData();
    startSurface->ClearFaceData();
    finishSurface->ClearFaceData();
    thickness = g_wallThickness;
    worldMiddleLine->set(osg::Vec3d(), osg::Vec3d());
    startJoint = 0;
    endJoint = 0;
    cutList.clear();
    faceMap.Clear();
    removeDrawables(0, getNumDrawables());
}

void CWall::RemoveFromScene()
{
    // Unregistering comes before the checks, so it also happens for a wall that has no parent or
    // when there is no scene graph.
    UnregisterWallMiddleLine(this);
    CSceneGraph* graph = CSceneGraph::Instance();
    if (!graph || getNumParents() == 0)
        return;
    auto* transform = dynamic_cast<osg::MatrixTransform*>(getParent(0));
    if (!transform)
        return;
    // Keep the wall alive until the end of this call: the transform may hold the last
    // reference.
    osg::ref_ptr<CWall> keep(this);
    // getChildIndex() returns the child count for a node that is not in the group, hence the range
    // check before the removal.
    const unsigned int index = graph->wallGroup->getChildIndex(transform);
    if (index < graph->wallGroup->getNumChildren())
        graph->wallGroup->removeChildren(index, 1);
}

// --- Building ---

void CWall::BuildWallGeometry(const osg::Vec3f& start, const osg::Vec3f& end, float wallThickness,
                              float height)
{
    // The world positions serve just to get the length; the faces are laid out around the local
    // origin. A length of 400, a thickness of 20 and a height of 280 give faces at y 10 and -10,
    // with x from -200 to 200 and z from -140 to 140.
    thickness = wallThickness;
    const float length = (end - start).length();
    CreateWallSurface(osg::Vec3f(0.0f, wallThickness / 2.0f, 0.0f), osg::Vec2f(length, height),
                      nullptr);
    CreateWallSurface(osg::Vec3f(0.0f, -wallThickness / 2.0f, 0.0f), osg::Vec2f(length, height),
                      nullptr);
    // This has to come last, because the top and ends take their corners from the two side faces.
    UpdateTopAndEndSurfaces();
}

// Builds one face in the plane y = c.y from its centre and size, where size.x runs along the wall
// and size.y runs up. It becomes an opening with four borders when the part's material id is -1,
// and otherwise a side piece with the part's look, or plain white without a part.
CWallSurface* CWall::CreateWallSurface(const osg::Vec3f& c, const osg::Vec2f& size,
                                       const ObjPartInfo* part)
{
    const float x0 = c.x() - size.x() / 2.0f, x1 = c.x() + size.x() / 2.0f;
    const float z0 = c.z() - size.y() / 2.0f, z1 = c.z() + size.y() / 2.0f;
    const float y = c.y();
    const osg::Vec3f v0(x0, y, z0), v1(x1, y, z0), v2(x1, y, z1), v3(x0, y, z1);
    // These are the same corners moved to the middle plane y 0. Borders span from the face to that
    // plane, so with a face at y 10 they are 10 deep, and an opening on the opposite side covers
    // the other half.
    const osg::Vec3f v4(x0, 0, z0), v5(x1, 0, z0), v6(x1, 0, z1), v7(x0, 0, z1);

    osg::ref_ptr<CWallSurface> face = new CWallSurface;
    if (part && part->materialId == -1) {
        face->CreateQuad(v0, v1, v2, v3, 2, kWallWhite);
        face->storedCentre = c;
        addDrawable(face.get());
        RegisterSurface(face.get());
        // The -1 is kept in the record so that GetObjInfo() writes it out and the next load makes
        // an opening again. The lookup cannot fail, as the face was registered just above.
        GetSurfacePart(face.get())->materialId = -1;
        struct Border {
            osg::Vec3f a, b, c, d, normal;
        };
        // The normals point into the hole. The order top, bottom, smaller x, larger x is also the
        // order in which border looks are saved and read back, so changing it would move saved
        // looks to other borders.
        const Border borders[4] = {
            {v3, v2, v6, v7, osg::Vec3f(0, 0, -1)}, // top
            {v0, v1, v5, v4, osg::Vec3f(0, 0, 1)},  // bottom
            {v4, v0, v3, v7, osg::Vec3f(1, 0, 0)},  // at the smaller x
            {v1, v5, v6, v2, osg::Vec3f(-1, 0, 0)}, // at the larger x
        };
        for (const Border& b : borders) {
            osg::ref_ptr<CWallSurface> border = new CWallSurface;
            border->CreateQuad(b.a, b.b, b.c, b.d, 1, kWallWhite);
            border->SetNormal(b.normal);
            addDrawable(border.get());
            // The opening keeps references to its borders, which lets RemoveWallSurface() take
            // them out together with it.
            face->borders.push_back(border);
            RegisterSurface(border.get());
        }
        return face.get();
    }
    // Seen from outside, both branches run counter-clockwise: from the -y side v0 is at the lower
    // left, from the +y side v1 is. A face at y exactly 0 is built as a positive one, although the
    // side extents then ignore it.
    if (y < 0.0f) {
        face->CreateQuad(v0, v1, v2, v3, 0, kWallWhite);
        face->SetNormal(osg::Vec3f(0.0f, -1.0f, 0.0f));
    } else {
        face->CreateQuad(v1, v0, v3, v2, 0, kWallWhite);
        face->SetNormal(osg::Vec3f(0.0f, 1.0f, 0.0f));
    }
    face->storedCentre = c;
    addDrawable(face.get());
    RegisterSurface(face.get());
    // The face must be registered by now, otherwise its look would be shown but not recorded. A
    // null part returns at once and leaves the face white.
    ModifySurface(face.get(), part);
    return face.get();
}

// Rebuilds the wall in place from a record. The sequence matters: old faces go first, new parts
// follow, then the looks packed into the name are read into the records, and finally the records
// are applied to the faces. Face pointers obtained before the call should not be used after it.
void CWall::SetWallByObjInfo(const ObjInfo* info)
{
    if (!info)
        return;
    std::string plainName;
    // A name without '#' leaves the wall's present name and cut list unchanged, and loading
    // carries on with the parts.
    if (ParseNameString(info->name, plainName))
        SetNameString(plainName);
    kind = info->kind;
    RemoveAllSurfaces();
    // Openings are gathered in part order, because the border looks in the name follow that order
    // without any index of their own.
    std::vector<CWallSurface*> openings;
    for (std::size_t i = 0; i < info->parts.size(); ++i) {
        CWallSurface* face = SetWallSurfaceByObjPartInfo(info, i);
        if (face && face->kind == 2)
            openings.push_back(face);
    }
    ReadHoleBorderParts(openings, *info);
    // This also builds the top and end faces, so the side pieces must exist before it runs.
    ReadFixedSurfaceParts(*info);
    UpdateWallWidth();
    // Reading the name fills records without touching the drawn faces; this step makes those looks
    // visible.
    ReapplySurfaceLooks();
}

CWallSurface* CWall::SetWallSurfaceByObjPartInfo(const ObjInfo* info, std::size_t index)
{
    if (!info) {
        Platform::Diag("CWall::SetWallSurfaceByObjPartInfo()中传入的 obj_info 为 0!");
        return nullptr;
    }
    // An index beyond the parts throws std::out_of_range.
    const ObjPartInfo& part = info->parts.at(index);
    return CreateWallSurface(part.centre, part.size, &part);
}

// Rebuilds the top, start and finish faces from the present extents of the two sides. Call it
// after a change to the side faces; it can be repeated, since the faces are reused and their
// records survive.
void CWall::UpdateTopAndEndSurfaces()
{
    const osg::Vec3f zero(0.0f, 0.0f, 0.0f);
    const std::pair<CWallSurface*, osg::Vec3f> fixed[3] = {
        {topSurface.get(), osg::Vec3f(0, 0, 1)},
        {startSurface.get(), osg::Vec3f(-1, 0, 0)},
        {finishSurface.get(), osg::Vec3f(1, 0, 0)},
    };
    for (const auto& [face, normal] : fixed) {
        // The zero quad sets the face up with its kind and colour; the real corners are set at the
        // end, once the extents are known.
        face->CreateQuad(zero, zero, zero, zero, 1, kWallWhite);
        face->SetNormal(normal);
        RegisterSurface(face);
        // Guards against adding the face twice when the wall is rebuilt.
        if (!containsDrawable(face))
            addDrawable(face);
    }
    osg::Vec3f pMin, pMax, nMin, nMax;
    GetPositiveSideExtents(pMin, pMax);
    GetNegativeSideExtents(nMin, nMax);
    // Walks the outline at the bottom: b0 and b1 on the negative side, b2 and b3 on the positive
    // one. Each side brings its own x range, so with -200 on the negative and -190 on the positive
    // side the start face runs at a slant. The height comes from the positive side for all
    // corners.
    const osg::Vec3f b0(nMin.x(), nMin.y(), pMin.z()), b1(nMax.x(), nMin.y(), pMin.z());
    const osg::Vec3f b2(pMax.x(), pMin.y(), pMin.z()), b3(pMin.x(), pMin.y(), pMin.z());
    const osg::Vec3f up(0.0f, 0.0f, pMax.z() - pMin.z());
    const osg::Vec3f t0 = b0 + up, t1 = b1 + up, t2 = b2 + up, t3 = b3 + up;
    topSurface->SetQuad(t0, t1, t2, t3, 1, kWallWhite);
    startSurface->SetQuad(b3, b0, t0, t3, 1, kWallWhite);
    finishSurface->SetQuad(b1, b2, t2, t1, 1, kWallWhite);
}

// --- Record ---

bool CWall::GetObjInfo(ObjInfo& info) const
{
    // Name and kind are filled in before the parent check, so they are set even when the result is
    // false. RestoreWholeSurfaces() uses them in that case.
    info.name = name;
    info.kind = kind;
    auto* transform =
        getNumParents() > 0 ? dynamic_cast<const osg::MatrixTransform*>(getParent(0)) : nullptr;
    if (!transform || transform->getNumParents() == 0)
        return false;
    const osg::Group* group = transform->getParent(0);
    // The id is the transform's position in its group, so it changes when an earlier sibling is
    // removed.
    info.id = static_cast<int>(group->getChildIndex(transform));
    info.type = 2;
    DecomposeObjectMatrix(osg::Matrixf(transform->getMatrix()), info.position, info.scale,
                          info.rotation);

    info.parts.clear();
    std::string borderEntries;
    for (unsigned int i = 0; i < getNumDrawables(); ++i) {
        const auto* face = dynamic_cast<const CWallSurface*>(getDrawable(i));
        // Top, end and border faces are not written as parts. Their looks travel in the name
        // string, and their shape is derived again on loading.
        if (!face || (face->kind != 0 && face->kind != 2))
            continue;
        ObjPartInfo part;
        part.centre = face->storedCentre;
        osg::Vec3f min, max;
        face->GetExtents(min, max);
        part.size.set(max.x() - min.x(), max.z() - min.z());
        if (const CSceneObjectPart* record = GetSurfacePart(face))
            MoveDataToObjPartInfo(record, part);
        info.parts.push_back(part);
        // Border entries are gathered in the order in which the openings enter the parts, which is
        // how ReadHoleBorderParts() pairs them again.
        if (face->kind == 2) {
            std::string entries;
            GetHoleBorderPartString(face, entries);
            borderEntries += entries;
        }
    }
    std::string cuts, fixed;
    GetCutString(cuts);
    GetFixedSurfacesPartString(fixed);
    // The result has the form name#cuts#entries: a cut at -50 gives "A#-50.000000@#", followed by
    // the top, start and finish entries and then four entries per opening.
    info.name += "#" + cuts + "#" + fixed + borderEntries;
    return true;
}

void CWall::MoveDataToObjPartInfo(const CSceneObjectPart* part, ObjPartInfo& out)
{
    if (!part) {
        Platform::Diag("CWall::MoveDataToObjPartInfo()出现异常！");
        return;
    }
    // Just the look is copied; centre and size in the output stay as the caller left them.
    out.materialId = part->materialId;
    out.reflection = part->reflection;
    out.unitPrice = part->unitPrice;
    out.code = part->code;
}

// --- Faces and looks ---

bool CWall::RegisterSurface(CWallSurface* face)
{
    return faceMap.Insert(face);
}

CSceneObjectPart* CWall::GetSurfacePart(const CWallSurface* face)
{
    return faceMap.Find(face);
}

const CSceneObjectPart* CWall::GetSurfacePart(const CWallSurface* face) const
{
    return faceMap.Find(face);
}

void CWall::RemoveWallSurface(CWallSurface* face)
{
    // Kind 1 faces are refused here: borders go with their opening, and the top and ends belong to
    // the wall as a whole.
    if (!face || face->kind == 1)
        return;
    // Removing the drawable can drop the last reference, so this one holds the face and its border
    // list until the end.
    osg::ref_ptr<CWallSurface> keep(face);
    for (const osg::ref_ptr<CWallSurface>& border : face->borders) {
        removeDrawable(border.get());
        faceMap.Erase(border.get());
    }
    removeDrawable(face);
    faceMap.Erase(face);
}

void CWall::RemoveAllSurfaces()
{
    // Unlike Clear(), this takes out registered faces and leaves other drawables of the wall in
    // place. The map is emptied after the loop because the loop is walking it.
    for (const CWallFaceMap::Entry& entry : faceMap)
        if (containsDrawable(entry.face))
            removeDrawable(entry.face);
    faceMap.Clear();
}

void CWall::ModifySurface(CWallSurface* face, const ObjPartInfo* part)
{
    if (!face || !part)
        return;
    // Codes 0 to 7 select a texture, and codes from 10 up a colour numbered from 0, so 12 means
    // colour 2. With another code, such as 8, 9 or a negative one, both the face and its record
    // stay unchanged.
    if (part->code >= 0 && part->code <= 7)
        ModifySurfaceTexture(face, part);
    else if (part->code >= 10)
        ModifySurfaceColor(face, part);
}

void CWall::ModifySurfaceTexture(CWallSurface* face, const ObjPartInfo* part)
{
    if (!face || !part)
        return;
    // The base class version takes a colour value, whereas the plain SetColor() call in
    // ModifySurfaceColor() takes a colour number. White replaces a colour left by an earlier look.
    face->CSurface::SetColor(kWallWhite);
    face->SetTexture(part->materialId, part->code);
    // An unregistered face still changes its appearance, but nothing is stored, so the look would
    // not be saved.
    if (CSceneObjectPart* record = GetSurfacePart(face)) {
        record->materialId = part->materialId;
        record->unitPrice = part->unitPrice;
        record->reflection = part->reflection;
        record->code = part->code;
    }
}

void CWall::ModifySurfaceColor(CWallSurface* face, const ObjPartInfo* part)
{
    if (!face || !part)
        return;
    face->ClearTexture();
    face->SetColor(part->code - 10);
    // Side pieces have no borders, so the loop has an effect for openings alone.
    for (const osg::ref_ptr<CWallSurface>& border : face->borders)
        border->SetColor(part->code - 10);
    if (CSceneObjectPart* record = GetSurfacePart(face)) {
        record->materialId = part->materialId;
        record->unitPrice = part->unitPrice;
        record->reflection = part->reflection;
        record->code = part->code;
    }
}

void CWall::RemoveFurniture(CWallSurface* face)
{
    WebClientLink().AddTextRecord("去除墙面贴图/颜色", "", -1, "成功");
    if (!face)
        return;
    // Waiting ends before the texture is cleared, so that a pending download does not bring the
    // removed look back.
    face->StopWaitingForDownload();
    face->ClearTexture();
    face->CSurface::SetColor(kWallWhite);
    // The record returns to its defaults as well, or saving and reapplying would restore the old
    // look.
    if (CSceneObjectPart* record = GetSurfacePart(face))
        *record = CSceneObjectPart{};
}

void CWall::ReapplySurfaceLooks()
{
    for (CWallFaceMap::Entry& entry : faceMap) {
        // Openings are left out, as they have no look of their own to draw.
        if (entry.face->kind != 0 && entry.face->kind != 1)
            continue;
        // ModifySurface() reads just the look fields, so centre and size can stay at their
        // defaults. It writes the same values back to the record, which changes nothing.
        ObjPartInfo part;
        MoveDataToObjPartInfo(&entry.part, part);
        ModifySurface(entry.face, &part);
    }
}

bool CWall::IsTopOrEndSurface(const CWallSurface* face) const
{
    // Compares pointers because the kind is not enough: the borders of openings are kind 1 too.
    return face &&
           (face == topSurface.get() || face == startSurface.get() || face == finishSurface.get());
}

// Collects the pieces that belonged together before openings cut their side up. The given face
// comes first; pieces reached through a chain of shared cut edges follow. For an opening, border,
// top or end face the result is that face alone.
void CWall::GetPiecesOfFace(CWallSurface* face, std::vector<CWallSurface*>& out) const
{
    out.clear();
    if (!face)
        return;
    out.push_back(face);
    if (face->kind != 0)
        return;
    // The cutter splits faces at the very coordinates of an opening's edges; the margin
    // only absorbs the rounding of faces read back from a saved design.
    constexpr float kSame = 0.05f;
    const bool positive = face->FirstVertex().y() > 0.0f;
    struct Box {
        CWallSurface* face;
        osg::Vec3f min, max;
    };
    std::vector<Box> openings, pieces;
    for (const CWallFaceMap::Entry& entry : faceMap) {
        // Cuts join pieces within one side, so faces of the opposite side are dropped here.
        if ((entry.face->FirstVertex().y() > 0.0f) != positive)
            continue;
        Box box{entry.face, {}, {}};
        entry.face->GetExtents(box.min, box.max);
        if (entry.face->kind == 2)
            openings.push_back(box);
        else if (entry.face->kind == 0 && entry.face != face)
            pieces.push_back(box);
    }
    // Without an opening on this side no edge can count as its cut, so the face stands alone even
    // if others touch it.
    if (openings.empty())
        return;
    const auto same = [](float a, float b) { return std::fabs(a - b) <= kSame; };
    // Whether a and b share an edge of some length on a line along an opening's edge.
    const auto joined = [&](const Box& a, const Box& b) {
        const float zOverlap = std::min(a.max.z(), b.max.z()) - std::max(a.min.z(), b.min.z());
        if (zOverlap > kSame) {
            // The left edge of a has to meet the right edge of b, or the reverse, at an x where an
            // opening also begins or ends. Take an opening over x 50 to 130 with its top at z 60,
            // in a wall up to z 140: the left piece and the one above meet at x 50 and overlap by
            // 80 in z, so they are joined.
            for (const float x : {a.min.x(), a.max.x()}) {
                if (!same(x, a.min.x() == x ? b.max.x() : b.min.x()))
                    continue;
                for (const Box& o : openings)
                    if (same(x, o.min.x()) || same(x, o.max.x()))
                        return true;
            }
        }
        const float x0 = std::max(a.min.x(), b.min.x()), x1 = std::min(a.max.x(), b.max.x());
        if (x1 - x0 > kSame) {
            for (const float z : {a.min.z(), a.max.z()}) {
                if (!same(z, a.min.z() == z ? b.max.z() : b.min.z()))
                    continue;
                // A horizontal cut at an opening's height runs only through the pieces
                // above or below the opening.
                for (const Box& o : openings)
                    if ((same(z, o.min.z()) || same(z, o.max.z())) && o.min.x() - kSame <= x0 &&
                        x1 <= o.max.x() + kSame)
                        return true;
            }
        }
        return false;
    };
    std::vector<Box> found(1, Box{face, {}, {}});
    face->GetExtents(found[0].min, found[0].max);
    std::vector<bool> taken(pieces.size(), false);
    // Breadth-first search: found grows while it is walked, so the loop goes by index and reads
    // the size again each time. In the example above, the left piece brings in the one above the
    // opening, which then brings in the right piece at x 130. The taken flags stop a piece from
    // being added twice.
    for (std::size_t next = 0; next < found.size(); ++next)
        for (std::size_t i = 0; i < pieces.size(); ++i)
            if (!taken[i] && joined(found[next], pieces[i])) {
                taken[i] = true;
                found.push_back(pieces[i]);
            }
    // The pieces come out in face map order, not in the order of discovery.
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (taken[i])
            out.push_back(pieces[i].face);
}

// --- Geometry ---

void CWall::GetPositiveSideExtents(osg::Vec3f& min, osg::Vec3f& max) const
{
    SideExtents(faceMap, true, min, max);
}

void CWall::GetNegativeSideExtents(osg::Vec3f& min, osg::Vec3f& max) const
{
    SideExtents(faceMap, false, min, max);
}

void CWall::LocalMiddleLine(osg::LineSegment& out) const
{
    osg::Vec3f pMin, pMax, nMin, nMax;
    GetPositiveSideExtents(pMin, pMax);
    GetNegativeSideExtents(nMin, nMax);
    // The line covers just the stretch that both sides share, at mid-thickness and at the top of
    // the positive side. With one side from -200 to 200 and the other from -190 to 190 it runs
    // from -190 to 190, so lengthening a single side does not move it.
    out.set(osg::Vec3d(std::max(pMin.x(), nMin.x()), 0.0, pMax.z()),
            osg::Vec3d(std::min(pMax.x(), nMax.x()), 0.0, pMax.z()));
}

// Gives the middle line in world coordinates, placed by the info if there is one and by the parent
// transform otherwise; without either it returns null. The segment belongs to the wall and is
// overwritten by the next call, so copy it to keep a value.
osg::LineSegment* CWall::WorldMiddleLinePtr(const ObjInfo* info)
{
    osg::ref_ptr<osg::LineSegment> local = new osg::LineSegment;
    LocalMiddleLine(*local);
    osg::Matrix matrix;
    if (info) {
        osg::Matrixf composed;
        ComposeObjectMatrix(composed, info->position, info->scale, info->rotation);
        matrix = composed;
    } else {
        auto* transform =
            getNumParents() > 0 ? dynamic_cast<osg::MatrixTransform*>(getParent(0)) : nullptr;
        if (!transform) {
            Platform::Diag("CWall::WorldMiddleLinePtr()中墙体尚未加载到场景中，"
                           "无法计算世界坐标系下的中线！");
            return nullptr;
        }
        matrix = transform->getMatrix();
    }
    worldMiddleLine->set(local->start() * matrix, local->end() * matrix);
    return worldMiddleLine.get();
}

// Marks an end as joined when one side runs on past the end of the middle line. For a line
// starting at -190 and a side starting at -200, startJoint becomes 1. Flags are set here but not
// cleared; RecoverLengthenedSurface() and Clear() do that.
void CWall::UpdateJointFlags()
{
    osg::ref_ptr<osg::LineSegment> line = new osg::LineSegment;
    LocalMiddleLine(*line);
    osg::Vec3f pMin, pMax, nMin, nMax;
    GetPositiveSideExtents(pMin, pMax);
    GetNegativeSideExtents(nMin, nMax);
    // The comparison is strict, so a side that ends exactly where the line ends does not count.
    const auto reachesPast = [&](float x) {
        return (pMin.x() < x && x < pMax.x()) || (nMin.x() < x && x < nMax.x());
    };
    if (reachesPast(static_cast<float>(line->start().x())))
        startJoint = 1;
    if (reachesPast(static_cast<float>(line->end().x())))
        endJoint = 1;
}

// Takes the distance between the first face found on either side, for example 10 - (-10) = 20. If
// one side has none, the thickness keeps its former value.
void CWall::UpdateWallWidth()
{
    bool havePositive = false, haveNegative = false;
    float positiveY = 0.0f, negativeY = 0.0f;
    for (const CWallFaceMap::Entry& entry : faceMap) {
        const float y = entry.face->FirstVertex().y();
        if (y > 0.001f) {
            positiveY = y;
            havePositive = true;
        } else if (y < -0.001f) {
            negativeY = y;
            haveNegative = true;
        } else {
            Platform::Diag("CWall::UpdateWallWidth() 出现异常的墙面 Y 值！");
        }
        if (havePositive && haveNegative)
            break;
    }
    if (havePositive && haveNegative)
        thickness = positiveY - negativeY;
}

// Finds the room whose floor lies below a point beside the wall's centre; the sign of the offset
// picks the side. With a thickness of 20, an offset of 15 starts 5 outside the positive face. On
// failure room is null.
bool CWall::GetFloorAtLocalOffset(float offset, CSceneObject*& room) const
{
    room = nullptr;
    CSceneGraph* graph = CSceneGraph::Instance();
    auto* transform =
        getNumParents() > 0 ? dynamic_cast<const osg::MatrixTransform*>(getParent(0)) : nullptr;
    if (!graph || !transform)
        return false;
    const osg::Vec3d p = osg::Vec3d(0.0, offset, 0.0) * transform->getMatrix();
    // The ray starts at the wall's mid-height, so a length of two default wall heights leaves room
    // to reach past the wall's foot.
    const osg::Vec3d below = p - osg::Vec3d(0.0, 0.0, 2.0 * g_wallHeight);
    osg::ref_ptr<osgUtil::LineSegmentIntersector> intersector =
        new osgUtil::LineSegmentIntersector(p, below);
    osgUtil::IntersectionVisitor visitor(intersector.get());
    graph->floorGroup->accept(visitor);
    if (!intersector->containsIntersections())
        return false;
    // The first intersection is the one nearest to the start. If that is not a floor surface the
    // search fails, even with a floor further down.
    const osgUtil::LineSegmentIntersector::Intersection& hit = intersector->getFirstIntersection();
    if (!dynamic_cast<const CFloorSurface*>(hit.drawable.get()))
        return false;
    // The path ends at the hit face; the room is the scene object that holds it.
    for (osg::Node* node : hit.nodePath) {
        if (auto* object = dynamic_cast<CSceneObject*>(node)) {
            room = object;
            return true;
        }
    }
    return false;
}

void CWall::GetSurfaceEndExtension(const CWallSurface* face, int& atStart, int& atEnd) const
{
    // This is the one path that writes zeros. With a joint present the code below can just raise a
    // value to 1, so callers must set both outputs to 0 beforehand.
    if (startJoint == 0 && endJoint == 0) {
        atStart = 0;
        atEnd = 0;
        return;
    }
    if (!face)
        return;
    osg::Vec3f m, M;
    face->GetExtents(m, M);
    osg::ref_ptr<osg::LineSegment> line = new osg::LineSegment;
    LocalMiddleLine(*line);
    // A tenth of the thickness serves as a margin. With thickness 20 and a line starting at -190,
    // a face must begin below -192 to count as extended: -200 does, -191 does not.
    const float t = 0.1f * thickness;
    if (startJoint == 1 && line->start().x() - t > m.x())
        atStart = 1;
    if (endJoint == 1 && line->end().x() + t < M.x())
        atEnd = 1;
}

// --- Labels and price ---

void CWall::UpdateLabels()
{
    osgText::Text* label = labels[0].get();
    if (!label)
        return;
    label->setCharacterSize(10.0f, 1.0f);
    label->setColor(osg::Vec4(1.0f, 0.0f, 0.0f, 1.0f));
    label->setAlignment(osgText::Text::CENTER_CENTER);
    // Measured from the wall's centre, this is 5 units above the top of a wall of default height.
    label->setPosition(osg::Vec3(0.0f, 0.0f, g_wallHeight / 2.0f + 5.0f));
    // The call also refreshes the stored world line. A wall outside the scene gets its label
    // styled but keeps the old text.
    osg::LineSegment* line = WorldMiddleLinePtr(nullptr);
    if (!line)
        return;
    const osg::Vec3d d = line->end() - line->start();
    label->setText(Platform::FormatC(
        "L: %.0f mm   W: %.0f mm",
        static_cast<double>(CUnitManager::GetUnitValue(static_cast<float>(d.length()), 5)),
        static_cast<double>(CUnitManager::GetUnitValue(thickness, 5))));
    // Walls drawn towards -x would read upside down from the usual view.
    if (d.x() < 0.0)
        label->setRotation(osg::Quat(osg::PI, osg::Vec3d(0.0, 0.0, 1.0)));
}

float CWall::GetSurfacePrice(const CWallSurface* face) const
{
    // Side pieces alone are priced, even though top, end and border records carry a unit price
    // too.
    if (!face || face->kind != 0)
        return 0.0f;
    const CSceneObjectPart* record = GetSurfacePart(face);
    float area = 0.0f;
    face->GetAreaInSquareMeters(area);
    // The unit price is per square metre, so 30 over 2.5 square metres gives 75. The area starts
    // at 0, and a face without a record costs nothing.
    return record ? record->unitPrice * area : 0.0f;
}

float CWall::GetTotalPrice() const
{
    float total = 0.0f;
    // Other kinds add 0, so the whole map can be summed without a filter.
    for (const CWallFaceMap::Entry& entry : faceMap)
        total += GetSurfacePrice(entry.face);
    return total;
}

// --- Scene-graph overrides ---

bool CWall::removeDrawables(unsigned int first, unsigned int count)
{
    return RemoveDrawablesStopWaiting(first, count);
}

bool CWall::removeDrawable(osg::Drawable* drawable)
{
    // Sending single removals through the override above gives them the same end to waiting as a
    // range removal.
    return removeDrawables(getDrawableIndex(drawable), 1);
}

// --- Cuts ---

void CWall::PushBackLocalCutPointXFromWorldCutPoint(const osg::Vec3f& worldPoint)
{
    auto* transform =
        getNumParents() > 0 ? dynamic_cast<osg::MatrixTransform*>(getParent(0)) : nullptr;
    if (!transform) {
        Platform::Diag("CWall::PushBackLocalCutPointXFromWorldCutPoint()出现异常！");
        return;
    }
    const osg::Vec3d local = osg::Vec3d(worldPoint) * osg::Matrix::inverse(transform->getMatrix());
    const float x = static_cast<float>(local.x());
    // A cut within 1 unit of a stored one counts as the same: with 100 stored, 100.6 is dropped
    // and 101.5 is added. This keeps repeated cuts at one junction from piling up.
    for (float cut : cutList)
        if (std::fabs(cut - x) <= 1.0f)
            return;
    cutList.push_back(x);
}

void CWall::GetLocalCutPoints(std::vector<osg::Vec3f>& out)
{
    // Sorts the stored list itself, so cuts saved after this call also run from the smallest x to
    // the largest.
    std::sort(cutList.begin(), cutList.end());
    out.clear();
    for (float x : cutList)
        out.push_back(osg::Vec3f(x, 0.0f, 0.0f));
}

// --- Auxiliary faces and joints ---

void CWall::RemoveAuxSurfaceNearWorldPoint(const osg::Vec3f& worldPoint)
{
    auto* transform =
        getNumParents() > 0 ? dynamic_cast<osg::MatrixTransform*>(getParent(0)) : nullptr;
    if (!transform) {
        Platform::Diag("CWall::RemoveAuxSurfaceNearWorldPoint()中墙体尚未加载到场景中！");
        return;
    }
    // In local coordinates the faces are aligned with the axes, so plain range tests are enough
    // below.
    const osg::Vec3d p = osg::Vec3d(worldPoint) * osg::Matrix::inverse(transform->getMatrix());
    // Matches are gathered first and removed afterwards, because removing a drawable shifts the
    // indices of those behind it.
    std::vector<osg::ref_ptr<CWallSurface>> selected;
    for (unsigned int i = 0; i < getNumDrawables(); ++i) {
        CWallSurface* face = AsWallSurface(getDrawable(i));
        if (!face || face->kind != 1)
            continue;
        osg::Vec3f m, M;
        face->GetExtents(m, M);
        constexpr double tolerance = 0.001;
        // The height of at least 10 keeps flat faces out, such as the top and the upper and lower
        // borders of openings. The tolerance is needed since a straight end face has no extent in
        // x. The point's z is not tested.
        if (M.z() - m.z() >= 10.0f && m.x() - tolerance <= p.x() && p.x() <= M.x() + tolerance &&
            m.y() - tolerance <= p.y() && p.y() <= M.y() + tolerance)
            selected.push_back(face);
    }
    for (const osg::ref_ptr<CWallSurface>& face : selected) {
        removeDrawable(face.get());
        // With the record gone, an end face removed here comes back with a default look when
        // UpdateTopAndEndSurfaces() runs.
        faceMap.Erase(face.get());
    }
}

// Returns the side pieces whose nearer vertical edge is closest to the point's x. Several can tie,
// for instance one on each side, and ties within 0.1 are all returned. Without side pieces the
// result is empty.
void CWall::FindSurfacesNearestToLocalX(const osg::Vec3f& point, std::vector<CWallSurface*>& out)
{
    out.clear();
    std::vector<std::pair<CWallSurface*, float>> distances;
    float nearest = 0.0f;
    for (const CWallFaceMap::Entry& entry : faceMap) {
        if (entry.face->kind != 0)
            continue;
        osg::Vec3f m, M;
        entry.face->GetExtents(m, M);
        const float d = std::min(std::fabs(point.x() - m.x()), std::fabs(point.x() - M.x()));
        // The first distance seeds the minimum, because the initial 0 would beat the real ones.
        nearest = distances.empty() ? d : std::min(nearest, d);
        distances.emplace_back(entry.face, d);
    }
    for (const auto& [face, d] : distances)
        if (std::fabs(nearest - d) <= 0.1f)
            out.push_back(face);
}

void CWall::LengthenSideSurfaces(int sideSign, const osg::Vec3f& point)
{
    std::vector<CWallSurface*> nearest, side;
    FindSurfacesNearestToLocalX(point, nearest);
    for (CWallSurface* face : nearest) {
        const float y = face->FirstVertex().y();
        // A sideSign of 0 selects no face.
        if ((sideSign > 0 && y > 0.0f) || (sideSign < 0 && y < 0.0f))
            side.push_back(face);
    }
    LengthenSurface(side, point.x());
}

// Stretches side pieces to x and marks the wall end nearer to x as joined. The top and end faces
// keep their old corners until UpdateTopAndEndSurfaces() runs.
void CWall::LengthenSurface(const std::vector<CWallSurface*>& faces, float x)
{
    for (CWallSurface* face : faces) {
        osg::Vec3f m, M;
        face->GetExtents(m, M);
        const float y = m.y();
        // A piece that already reaches beyond x on both sides needs no stretching.
        if (m.x() < x && x < M.x())
            continue;
        if (x < m.x()) {
            // With a piece from -190 to 190 and x at -200, d is 10. The piece then runs from -200
            // to 190, and its centre moves by half of d, from 0 to -5. The stored centre is what
            // gets saved, so it has to follow the corners.
            const float d = m.x() - x;
            SetSideFaceVertices(face, osg::Vec3f(M.x(), y, m.z()), osg::Vec3f(x, y, m.z()),
                                osg::Vec3f(x, y, M.z()), osg::Vec3f(M.x(), y, M.z()), y);
            face->storedCentre.x() -= d / 2.0f;
        } else if (x > M.x()) {
            const float d = x - M.x();
            SetSideFaceVertices(face, osg::Vec3f(x, y, m.z()), osg::Vec3f(m.x(), y, m.z()),
                                osg::Vec3f(m.x(), y, M.z()), osg::Vec3f(x, y, M.z()), y);
            face->storedCentre.x() += d / 2.0f;
        } else {
            Platform::Diag("CWall::LengthenSurface()中出现异常！");
        }
    }
    osg::ref_ptr<osg::LineSegment> line = new osg::LineSegment;
    LocalMiddleLine(*line);
    // The end farther from x is the one left alone; at equal distances endJoint is set.
    if (std::fabs(line->end().x() - x) > std::fabs(line->start().x() - x))
        startJoint = 1;
    else
        endJoint = 1;
}

void CWall::RecoverLengthenedSurfaceAtLocalPoint(const osg::Vec3f& point)
{
    osg::Vec3f pMin, pMax, nMin, nMax;
    GetPositiveSideExtents(pMin, pMax);
    GetNegativeSideExtents(nMin, nMax);
    float x;
    // Decides by the positive side which end the point is near, then takes the inner limit of both
    // sides there. For a positive side from -200 to 190, a negative one from -190 to 190 and a
    // point at -195, x becomes -190.
    if (std::fabs(pMax.x() - point.x()) > std::fabs(pMin.x() - point.x()))
        x = std::max(pMin.x(), nMin.x());
    else
        x = std::min(pMax.x(), nMax.x());
    std::vector<CWallSurface*> faces;
    for (const CWallFaceMap::Entry& entry : faceMap) {
        osg::Vec3f m, M;
        entry.face->GetExtents(m, M);
        // Picks the faces that run across the point. The top face can be among them, and the
        // rebuild at the end gives it new corners from the shortened sides.
        if (m.x() < point.x() && point.x() < M.x())
            faces.push_back(entry.face);
    }
    RecoverLengthenedSurface(faces, x);
    UpdateTopAndEndSurfaces();
}

void CWall::RecoverLengthenedSurface(const std::vector<CWallSurface*>& faces, float x)
{
    for (CWallSurface* face : faces) {
        osg::Vec3f m, M;
        face->GetExtents(m, M);
        const float y = m.y();
        // A face that does not reach x has nothing to cut back.
        if (x < m.x() || x > M.x())
            continue;
        // The wall is laid out around x 0, so the sign of x tells which end is being shortened.
        if (x < 0.0f) {
            // Reverses the lengthening: from -200 to 190 with x at -190, d is 10, the piece
            // returns to -190 to 190 and its centre moves from -5 to 0.
            const float d = x - m.x();
            SetSideFaceVertices(face, osg::Vec3f(M.x(), y, m.z()), osg::Vec3f(x, y, m.z()),
                                osg::Vec3f(x, y, M.z()), osg::Vec3f(M.x(), y, M.z()), y);
            face->storedCentre.x() += d / 2.0f;
        } else if (x > 0.0f) {
            const float d = M.x() - x;
            SetSideFaceVertices(face, osg::Vec3f(x, y, m.z()), osg::Vec3f(m.x(), y, m.z()),
                                osg::Vec3f(m.x(), y, M.z()), osg::Vec3f(x, y, M.z()), y);
            face->storedCentre.x() -= d / 2.0f;
        } else {
            Platform::Diag("CWall::RecoverLengthenedSurface()中出现异常！");
        }
    }
    osg::ref_ptr<osg::LineSegment> line = new osg::LineSegment;
    LocalMiddleLine(*line);
    // Uses the same nearest-end rule as LengthenSurface(), so the flag set there is the one
    // cleared here.
    if (std::fabs(line->end().x() - x) > std::fabs(line->start().x() - x))
        startJoint = 0;
    else
        endJoint = 0;
}

void CWall::RestoreWholeSurfaces()
{
    osg::Vec3f sideMin[2], sideMax[2]; // [0] positive, [1] negative
    bool found[2] = {false, false};
    for (const CWallFaceMap::Entry& entry : faceMap) {
        // Openings count as well, so a side keeps its full outline where a hole touches the edge.
        if (entry.face->kind != 0 && entry.face->kind != 2)
            continue;
        const float y = entry.face->FirstVertex().y();
        if (y == 0.0f)
            continue;
        const int side = y > 0.0f ? 0 : 1;
        osg::Vec3f m, M;
        entry.face->GetExtents(m, M);
        if (!found[side]) {
            sideMin[side] = m;
            sideMax[side] = M;
            found[side] = true;
            continue;
        }
        for (int i = 0; i < 3; ++i) {
            sideMin[side][i] = std::min(sideMin[side][i], m[i]);
            sideMax[side][i] = std::max(sideMax[side][i], M[i]);
        }
    }
    ObjInfo info;
    // Supplies the kind and, for a wall in the scene, its placement; parts and name are replaced
    // right below.
    GetObjInfo(info);
    info.parts.clear();
    std::string cuts, fixed;
    GetCutString(cuts);
    GetFixedSurfacesPartString(fixed);
    // The name keeps the cuts and the top and end looks but carries no border entries, because the
    // rebuilt wall has no openings.
    info.name = name + "#" + cuts + "#" + fixed;
    for (int side = 0; side < 2; ++side) {
        // The new side pieces take the default look of a part, not that of the pieces they
        // replace.
        ObjPartInfo part;
        if (found[side]) {
            part.centre = (sideMin[side] + sideMax[side]) / 2.0f;
            part.size.set(sideMax[side].x() - sideMin[side].x(),
                          sideMax[side].z() - sideMin[side].z());
        }
        info.parts.push_back(part);
    }
    // Replaces the faces and reads the cuts back from the text just written. Pointers to the old
    // side pieces must not be used afterwards.
    SetWallByObjInfo(&info);
}

// --- Name string ---

std::string CWall::SurfaceEntry(const CWallSurface* face, bool topFace) const
{
    // Writes one comma-terminated entry of nine fields: centre, two sizes and the look. The sizes
    // are length and depth for the top face, and depth and height for the others. Loading uses
    // just the last four fields, since the shape is derived again.
    osg::Vec3f m, M;
    face->GetExtents(m, M);
    const float first = topFace ? M.x() - m.x() : M.y() - m.y();
    const float second = topFace ? M.y() - m.y() : M.z() - m.z();
    CSceneObjectPart record;
    if (const CSceneObjectPart* found = GetSurfacePart(face))
        record = *found;
    const osg::Vec3f& c = face->storedCentre;
    return Platform::FormatC("%.2f %.2f %.2f %.2f %.2f %d %d %d %d,", c.x(), c.y(), c.z(), first,
                             second, record.materialId, record.reflection,
                             TruncatePrice(record.unitPrice), record.code);
}

void CWall::GetCutString(std::string& out) const
{
    out.clear();
    // The closing '@' is required even after the last cut, because ReadCutList() ignores a number
    // without one.
    for (float cut : cutList)
        out += Platform::FormatC("%0.6f@", cut);
}

void CWall::GetFixedSurfacesPartString(std::string& out) const
{
    out.clear();
    // Top, start and finish take entries 0 to 2 in this order, so border entries begin at index 3.
    out += SurfaceEntry(topSurface.get(), true);
    out += SurfaceEntry(startSurface.get(), false);
    out += SurfaceEntry(finishSurface.get(), false);
}

void CWall::GetHoleBorderPartString(const CWallSurface* opening, std::string& out) const
{
    // Returns with out untouched for a face that is not an opening, while a real opening replaces
    // its content.
    if (!opening || opening->kind != 2)
        return;
    out.clear();
    for (const osg::ref_ptr<CWallSurface>& border : opening->borders)
        out += SurfaceEntry(border.get(), false);
}

bool CWall::ParseNameString(std::string text, std::string& plainName)
{
    // Without a '#' the function returns false before it changes the cut list or the plain name.
    const std::size_t hash = text.find('#');
    if (hash == std::string::npos) {
        Platform::Diag("CWall::ParseNameString()发现异常墙体名称！");
        return false;
    }
    plainName = Platform::TruncateGbk(text.substr(0, hash), kNameFieldLimit);
    cutList.clear();
    // The view still holds the face entries after the second '#', but they contain no '@', so the
    // scan stops before them. The result is ignored: with too many cuts, those read so far stay.
    ReadCutList(std::string_view(text).substr(hash + 1), cutList);
    return true;
}

// Adds the numbers ending in '@' to cuts, so "12.5@-40@#" gives 12.5 and -40. More than kMaxCuts
// entries return false and keep the first kMaxCuts.
bool CWall::ReadCutList(std::string_view list, std::vector<float>& cuts)
{
    std::size_t count = 0;
    for (std::size_t pos = 0; pos < list.size();) {
        const std::size_t at = list.find('@', pos);
        if (at == std::string_view::npos)
            break;
        if (++count > kMaxCuts)
            return false;
        const std::string token = Platform::TruncateGbk(list.substr(pos, at - pos), kNameFieldLimit);
        double value = 0.0;
        if (Platform::ScanC(token.c_str(), "%lf", &value) != 1)
            value = 0.0; // as atof: no number reads as 0
        cuts.push_back(static_cast<float>(value));
        pos = at + 1;
    }
    return true;
}

void CWall::ParseSurfacePartString(CWallSurface* face, const std::string& entry)
{
    float f[5];
    int materialId = 0, reflection = 0, price = 0, code = 0;
    const int read = Platform::ScanC(entry.c_str(), "%f %f %f %f %f %d %d %d %d", &f[0], &f[1],
                                     &f[2], &f[3], &f[4], &materialId, &reflection, &price, &code);
    // An incomplete entry, including the empty one passed for a short list, leaves the record as
    // it was.
    if (read != 9) {
        Platform::Diag("解析失败objParts");
        return;
    }
    CSceneObjectPart* record = GetSurfacePart(face);
    if (!record)
        return; // a border taken out of the wall keeps no look
    // The five leading numbers have been read just to check the format; the face keeps the
    // geometry already built for it.
    record->materialId = materialId;
    record->reflection = reflection;
    record->unitPrice = static_cast<float>(price);
    record->code = code;
}

void CWall::ReadFixedSurfaceParts(const ObjInfo& info)
{
    // Must run before parsing, since it registers the three faces whose records are filled below.
    // It also runs when the name holds no entries, so the wall gets its top and ends either way.
    UpdateTopAndEndSurfaces();
    const std::vector<std::string> tokens = SplitTokens(info.name, '#');
    // The three tokens are plain name, cuts and entries. An empty cut list still counts, as in
    // "A##" followed by entries.
    if (tokens.size() != 3)
        return;
    const std::vector<std::string> entries = SplitTokens(tokens[2], ',');
    CWallSurface* fixed[3] = {topSurface.get(), startSurface.get(), finishSurface.get()};
    for (std::size_t i = 0; i < 3; ++i)
        ParseSurfacePartString(fixed[i], i < entries.size() ? entries[i] : std::string());
}

void CWall::ReadHoleBorderParts(const std::vector<CWallSurface*>& openings, const ObjInfo& info)
{
    const std::vector<std::string> tokens = SplitTokens(info.name, '#');
    if (tokens.size() != 3)
        return;
    const std::vector<std::string> entries = SplitTokens(tokens[2], ',');
    // The first three entries belong to the top, start and finish faces.
    std::size_t next = 3;
    for (CWallSurface* opening : openings) {
        for (const osg::ref_ptr<CWallSurface>& border : opening->borders) {
            // When the entries run out, the remaining borders keep the records they have.
            if (next >= entries.size())
                return;
            // The index runs on across openings: the first one takes entries 3 to 6, the second 7
            // to 10. This matches the saved order of openings and of their borders.
            ParseSurfacePartString(border.get(), entries[next++]);
        }
    }
}

} // namespace RENDERENGINE
