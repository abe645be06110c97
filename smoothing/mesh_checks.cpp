#include "smoothing/mesh_checks.h"

#include "console/console.h"
#include "smoothing/vertex_threads.h"

#include "vtkCellArray.h"
#include "vtkIdList.h"
#include "vtkNew.h"
#include "vtkPoints.h"
#include "vtkPolyData.h"
#include "vtkSmartPointer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace
{
std::string ShownCoordinate(double value)
{
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The least items a slice of FirstFailing looks at.
constexpr vtkIdType CheckSlice = 65536;

// The first of count items that fails bad(i, slice), or count when none does;
// the slices look at once and the lowest failure found is the one.
template <typename Bad>
vtkIdType FirstFailing(vtkIdType count, int threads, const Bad& bad)
{
  const int slices = SliceCount(count, threads, CheckSlice);
  std::vector<vtkIdType> firsts(static_cast<std::size_t>(slices), count);
  RunOnThreads(slices,
    [&](int t)
    {
      for (vtkIdType i = count * t / slices; i < count * (t + 1) / slices; ++i)
      {
        if (bad(i, t))
        {
          firsts[t] = i;
          return;
        }
      }
    });
  return *std::min_element(firsts.begin(), firsts.end());
}

std::string PointsProblem(vtkPolyData* mesh, int threads)
{
  vtkPoints* points = mesh->GetPoints();
  if (!points || points->GetNumberOfPoints() == 0)
  {
    return "the model has no points";
  }
  const vtkIdType count = points->GetNumberOfPoints();
  const vtkIdType i = FirstFailing(count, threads,
    [points](vtkIdType j, int)
    {
      double p[3];
      points->GetPoint(j, p);
      return !std::isfinite(static_cast<float>(p[0])) || !std::isfinite(static_cast<float>(p[1])) ||
        !std::isfinite(static_cast<float>(p[2]));
    });
  if (i == count)
  {
    return std::string();
  }
  double p[3];
  points->GetPoint(i, p);
  for (const double coordinate : p)
  {
    if (!std::isfinite(static_cast<float>(coordinate)))
    {
      return "point " + FormatInt(i) + " has a coordinate that is not a finite number" +
        (std::isfinite(coordinate) ? " once rounded to float (" + ShownCoordinate(coordinate) + ")"
                                   : std::string());
    }
  }
  return std::string();
}

// VTK's normals filter crashes on a polygon of fewer than three points (a
// triangle strip is cut the same way), so such a cell is refused with the rest.
std::string CellPointIdsProblem(
  vtkCellArray* cells, const char* kind, vtkIdType pointCount, vtkIdType minimumSize, int threads)
{
  if (!cells)
  {
    return std::string();
  }
  if (!cells->IsValid())
  {
    return std::string("the ") + kind +
      " list does not hold together (its offsets "
      "must start at 0, never decrease and end at the number of point ids)";
  }
  auto problemOf = [&](vtkIdType cellId, vtkIdList* scratch)
  {
    cells->GetCellAtId(cellId, scratch);
    const vtkIdType size = scratch->GetNumberOfIds();
    const vtkIdType* ids = scratch->GetPointer(0);
    if (size < minimumSize)
    {
      return std::string(kind) + " " + FormatInt(cellId) + " has " + FormatInt(size) +
        (size == 1 ? " point" : " points") + "; it needs at least " + FormatInt(minimumSize);
    }
    for (vtkIdType k = 0; k < size; ++k)
    {
      if (ids[k] < 0 || ids[k] >= pointCount)
      {
        return std::string(kind) + " " + FormatInt(cellId) + " names point " + FormatInt(ids[k]) +
          ", but the model's points are numbered 0 to " + FormatInt(pointCount - 1);
      }
    }
    return std::string();
  };
  const vtkIdType count = cells->GetNumberOfCells();
  std::vector<vtkSmartPointer<vtkIdList>> scratches(
    static_cast<std::size_t>(SliceCount(count, threads, CheckSlice)));
  for (vtkSmartPointer<vtkIdList>& scratch : scratches)
  {
    scratch = vtkSmartPointer<vtkIdList>::New();
  }
  const vtkIdType first = FirstFailing(count, threads,
    [&](vtkIdType cellId, int slice)
    {
      vtkIdList* scratch = scratches[slice];
      cells->GetCellAtId(cellId, scratch);
      const vtkIdType size = scratch->GetNumberOfIds();
      const vtkIdType* ids = scratch->GetPointer(0);
      if (size < minimumSize)
      {
        return true;
      }
      for (vtkIdType k = 0; k < size; ++k)
      {
        if (ids[k] < 0 || ids[k] >= pointCount)
        {
          return true;
        }
      }
      return false;
    });
  if (first == count)
  {
    return std::string();
  }
  vtkNew<vtkIdList> scratch;
  return problemOf(first, scratch);
}
}

std::string MeshProblem(vtkPolyData* mesh, int threads)
{
  std::string problem = PointsProblem(mesh, threads);
  if (!problem.empty())
  {
    return problem;
  }
  if (mesh->GetNumberOfPolys() == 0)
  {
    return "the model has no polygons";
  }
  const vtkIdType pointCount = mesh->GetNumberOfPoints();
  const struct
  {
    vtkCellArray* Cells;
    const char* Kind;
    vtkIdType MinimumSize;
  } lists[] = {
    { mesh->GetPolys(), "polygon", 3 },
    { mesh->GetVerts(), "vertex cell", 1 },
    { mesh->GetLines(), "line cell", 1 },
    { mesh->GetStrips(), "triangle strip", 3 },
  };
  for (const auto& list : lists)
  {
    problem = CellPointIdsProblem(list.Cells, list.Kind, pointCount, list.MinimumSize, threads);
    if (!problem.empty())
    {
      return problem;
    }
  }
  return std::string();
}

std::string SettingsProblem(vtkPolyData* mesh, int n, int passes)
{
  const vtkIdType pointCount = mesh->GetNumberOfPoints();
  if (n < 0)
  {
    return "N = " + FormatInt(n) + " local points; N must be 0 or more";
  }
  if (static_cast<vtkIdType>(n) + 1 > pointCount)
  {
    return "N = " + FormatInt(n) + " local points needs at least " +
      FormatInt(static_cast<long long>(n) + 1) + " points, the model has " + FormatInt(pointCount) +
      "; the largest N this model allows is " + FormatInt(pointCount - 1);
  }
  if (passes < 1)
  {
    return FormatInt(passes) + " iterations requested; at least 1 is needed";
  }
  return std::string();
}
