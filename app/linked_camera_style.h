// Mouse and keyboard control of the comparison viewer with the two halves
// turned, panned and zoomed together: every camera motion that VTK's
// trackball camera style makes in the half under the mouse is made in the
// other half too, so before and after stay seen from the same side. Each half
// keeps its own camera, placed by VTK for its own model as before, so the
// first picture is the one VTK's defaults give. The key r fits each model in
// its half again, as VTK's r does for the half under the mouse alone.
#ifndef VELMORA_LINKED_CAMERA_STYLE_H
#define VELMORA_LINKED_CAMERA_STYLE_H

#include "vtkInteractorStyleTrackballCamera.h"

#include <vector>

class vtkRenderer;

class LinkedCameraStyle : public vtkInteractorStyleTrackballCamera
{
public:
  static LinkedCameraStyle* New();
  vtkTypeMacro(LinkedCameraStyle, vtkInteractorStyleTrackballCamera);

  // The renderers that move together; the window keeps them alive.
  void Link(vtkRenderer* renderer);

  void Rotate() override;
  void Spin() override;
  void Pan() override;
  void OnChar() override;

protected:
  LinkedCameraStyle() = default;
  void Dolly(double factor) override;

private:
  // Runs the trackball style's own motion once for each linked renderer, the
  // window drawn once at the end.
  template <typename Motion>
  void InEveryRenderer(Motion motion);

  std::vector<vtkRenderer*> Linked;
};

#endif
