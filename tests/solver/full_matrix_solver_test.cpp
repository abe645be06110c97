// The solver object: type, creation through the object factory, set-up of its
// blocks, the accessor and the allocation failures.
#include "solver/vtkFullMatrixSolver.h"

#include <gtest/gtest.h>

#include "vtkNew.h"
#include "vtkObjectFactory.h"
#include "vtkOutputWindow.h"
#include "vtkSmartPointer.h"
#include "vtkStringOutputWindow.h"
#include "vtkVersionMacros.h"

#include <climits>
#include <cstring>
#include <string>

namespace
{
// Take adopts the reference that New returns without adding one, so the solver is released when
// the last smart pointer goes.
vtkSmartPointer<vtkFullMatrixSolver> MakeSolver()
{
  return vtkSmartPointer<vtkFullMatrixSolver>::Take(vtkFullMatrixSolver::New());
}

// Copies the thrown text into a string, so that the tests compare characters and not pointers. An
// empty string means the set-up succeeded; exceptions of other types pass through.
std::string AllocationMessage(vtkFullMatrixSolver* solver, int n)
{
  try
  {
    solver->AllocateSystem(n);
  }
  catch (const char* message)
  {
    return message;
  }
  return "";
}

// Adds nothing but its class name, which is how the factory test tells which class New created.
class FactorySolver : public vtkFullMatrixSolver
{
public:
  static FactorySolver* New();
  vtkTypeMacro(FactorySolver, vtkFullMatrixSolver);

protected:
  FactorySolver() = default;
  ~FactorySolver() override = default;
};
vtkStandardNewMacro(FactorySolver);

class SolverFactory : public vtkObjectFactory
{
public:
  static SolverFactory* New();
  vtkTypeMacro(SolverFactory, vtkObjectFactory);
  const char* GetVTKSourceVersion() override { return VTK_SOURCE_VERSION; }
  const char* GetDescription() override { return "test factory for vtkFullMatrixSolver"; }

protected:
  SolverFactory()
  {
    // The 1 enables the override: while this factory is registered, a request for
    // vtkFullMatrixSolver is answered by the lambda.
    this->RegisterOverride("vtkFullMatrixSolver", "FactorySolver", "test override", 1,
      []() -> vtkObject* { return FactorySolver::New(); });
  }
};
vtkStandardNewMacro(SolverFactory);

TEST(FullMatrixSolver, TypeIsExactAndCaseSensitive)
{
  auto solver = MakeSolver();
  EXPECT_STREQ("vtkFullMatrixSolver", solver->GetClassName());
  EXPECT_EQ(1, solver->IsA("vtkFullMatrixSolver"));
  EXPECT_EQ(1, solver->IsA("vtkObject"));
  EXPECT_EQ(1, solver->IsA("vtkObjectBase"));
  // Near misses: changed case, one letter short, one letter too many, an unrelated class and an
  // empty name.
  for (const char* other : { "vtkfullmatrixsolver", "VTKFULLMATRIXSOLVER", "vtkFullMatrixSolve",
         "vtkFullMatrixSolverX", "vtkPoints", "" })
  {
    EXPECT_EQ(0, solver->IsA(other)) << other;
  }
}

TEST(FullMatrixSolver, NewAsksTheObjectFactoryFirst)
{
  vtkNew<SolverFactory> factory;
  vtkObjectFactory::RegisterFactory(factory);
  auto overridden = MakeSolver();
  // Unregistered before the second solver is made, so that New falls back to the plain class and
  // later tests are unaffected.
  vtkObjectFactory::UnRegisterFactory(factory);
  auto plain = MakeSolver();

  EXPECT_STREQ("FactorySolver", overridden->GetClassName());
  EXPECT_STREQ("vtkFullMatrixSolver", plain->GetClassName());
}

TEST(FullMatrixSolver, ReleasedBeforeSetUp)
{
  // A raw pointer, so that Delete visibly runs the destructor while all three blocks are still
  // null.
  vtkFullMatrixSolver* solver = vtkFullMatrixSolver::New();
  EXPECT_EQ(nullptr, solver->GetSplineCoeff());
  EXPECT_EQ(nullptr, solver->GetMatrixBuffer());
  EXPECT_EQ(nullptr, solver->GetWorkVector());
  solver->Delete();
}

TEST(FullMatrixSolver, AllocateSystemSizesAndZeroFills)
{
  auto solver = MakeSolver();
  solver->AllocateSystem(20);
  ASSERT_EQ(24, solver->GetSize());
  ASSERT_NE(nullptr, solver->GetSplineCoeff());
  ASSERT_NE(nullptr, solver->GetMatrixBuffer());
  ASSERT_NE(nullptr, solver->GetWorkVector());
  // For order 24 the buffer is checked over 2 * 24 * 24 + 2 * 24 = 1200 floats, so the space
  // behind the matrix has to be zero too.
  for (int k = 0; k < 1200; ++k)
  {
    ASSERT_EQ(0.0f, solver->GetMatrixBuffer()[k]) << k;
  }
  for (int k = 0; k < 24; ++k)
  {
    ASSERT_EQ(0.0f, solver->GetWorkVector()[k]) << k;
    solver->GetSplineCoeff()[k] = static_cast<float>(k);
  }
}

TEST(FullMatrixSolver, SecondSetUpSizesAnewWithFreshBlocks)
{
  auto solver = MakeSolver();
  solver->AllocateSystem(20);
  // Bytes of 0xFF make every float a NaN. If the next set-up reused this block without clearing
  // it, the zero checks would fail.
  std::memset(const_cast<float*>(solver->GetMatrixBuffer()), 0xFF, 1200 * sizeof(float));

  solver->AllocateSystem(1);
  ASSERT_EQ(5, solver->GetSize());
  // The same formula for order 5: 2 * 5 * 5 + 2 * 5 = 60.
  for (int k = 0; k < 60; ++k)
  {
    ASSERT_EQ(0.0f, solver->GetMatrixBuffer()[k]) << k;
  }
}

TEST(FullMatrixSolver, AccessorIsTheSamePointerWithAndWithoutDebug)
{
  vtkNew<vtkStringOutputWindow> output;
  vtkOutputWindow* previous = vtkOutputWindow::GetInstance();
  // SetInstance drops the reference held on the old window. This extra one keeps it alive until it
  // is put back, and is released afterwards.
  previous->Register(nullptr);
  vtkOutputWindow::SetInstance(output);

  auto solver = MakeSolver();
  solver->AllocateSystem(3);
  float* quiet = solver->GetSplineCoeff();
  // Read before debugging is switched on, so that it holds only what the quiet accessor printed.
  const std::string quietText = output->GetOutput();
  solver->DebugOn();
  float* debug = solver->GetSplineCoeff();
  solver->DebugOff();
  const std::string debugText = output->GetOutput();

  vtkOutputWindow::SetInstance(previous);
  previous->UnRegister(nullptr);

  EXPECT_EQ(quiet, debug);
  EXPECT_EQ("", quietText);
#ifndef NDEBUG
  // VTK's debug macro expands to nothing when NDEBUG is defined, so the text can be expected only
  // in other builds.
  EXPECT_NE(std::string::npos, debugText.find("SplineCoeff"));
#endif
}

TEST(FullMatrixSolver, FailedMatrixKeepsTheCoefficientBlock)
{
  auto solver = MakeSolver();
  solver->AllocateSystem(20);

  // 2^24 + 4 coefficients fit in 64 MiB; the matrix would need 2 PiB.
  const int n = 1 << 24;
  EXPECT_EQ("allocation faliture for the matrix A", AllocationMessage(solver, n));
  // The new size stands even though the set-up failed, so the size alone does not show that a
  // matrix exists.
  EXPECT_EQ(n + 4, solver->GetSize());
  ASSERT_NE(nullptr, solver->GetSplineCoeff());
  // Writes the last coefficient of the new size, far past the 24 of the first set-up. The null
  // checks below show that the earlier matrix and work vector are gone as well.
  solver->GetSplineCoeff()[n + 3] = 1.0f;
  EXPECT_EQ(nullptr, solver->GetMatrixBuffer());
  EXPECT_EQ(nullptr, solver->GetWorkVector());

  // A failed set-up leaves the object usable: a smaller one succeeds on the same solver.
  solver->AllocateSystem(20);
  EXPECT_EQ(24, solver->GetSize());
  EXPECT_NE(nullptr, solver->GetMatrixBuffer());
}

TEST(FullMatrixSolver, ImpossibleSampleCountsFailAtTheFirstBlock)
{
  // With four added, -1 gives 3, which is positive but still refused; -4 gives 0 and -5 gives -1.
  // INT_MAX - 3 is the smallest count whose sum no longer fits in an int.
  for (int n : { -1, -4, -5, INT_MIN, INT_MAX - 3, INT_MAX })
  {
    auto solver = MakeSolver();
    // This message differs from the one for the matrix, so it shows that the coefficient block was
    // the one refused.
    EXPECT_EQ("Allocation faliture for the Spline Coefficients", AllocationMessage(solver, n)) << n;
    EXPECT_EQ(nullptr, solver->GetSplineCoeff()) << n;
    EXPECT_EQ(nullptr, solver->GetMatrixBuffer()) << n;
    EXPECT_EQ(nullptr, solver->GetWorkVector()) << n;
  }
}
}
