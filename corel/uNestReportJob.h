// The record a nest report is written from (report/uNestReport.h), made from a job of the drawing
// host integration: one report part per source shape of the selection with its name, layer, copies
// asked and area, and every placement on its sheet. The report itself is written by a
// TNestReportWriter the program body gives (it paints with Qt, which the libraries here do not link).
#pragma once

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "corel/uCorelModels.h"
#include "nesting/uNestModels.h"
#include "report/uNestReport.h"

namespace tess {

// Parts are the engine's input (copies of the selection's shapes, by SourceIndex), R its result, Info
// the selection they were read from; DrawingPath the drawing as the user knows it (empty when
// unsaved); TotalSeconds import and nest.
TNestReportInput NestReportInput(const std::vector<TNestPart>& Parts, const TNestResult& R,
                                 const TCorelSelectionInfo& Info, const std::string& DrawingPath, double TotalSeconds);

// The report's file beside a drawing: NAME.report.pdf, or NAME.report-2.pdf, ... when that exists, so
// an earlier report is never overwritten.
std::string ReportPathBeside(const std::string& DrawingPath);

// Refuses, before any work, a report path the run could not write: not ending in .pdf, a folder, a
// folder that does not exist, a special file, or the same file as one of Others (the drawing, OUT).
// Raises EReportError.
void CheckReportTarget(const std::string& Path, const std::vector<std::string>& Others);

// The report a run asked for (Path not empty), written with Writer from Input(), then named on Out.
// Refused with EReportError when there is no writer.
void WriteRequestedReport(const TNestReportWriter& Writer, const std::string& Path,
                          const std::function<TNestReportInput()>& Input, std::ostream& Out);

}  // namespace tess
