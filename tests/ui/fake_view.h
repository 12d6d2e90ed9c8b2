// A window that records what the rules do to it.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "ui/view.h"

struct fakeView : uiView {
  std::string status, verdict, caption = "Start", host;
  std::map<control, bool> enabled{
      {control::startStop, false}, {control::host, true}, {control::update, false}, {control::assess, false}};
  std::vector<std::string> statusLog;
  std::vector<std::vector<rowData>> grids;
  std::vector<std::string> assessments;
  int focus = 0, resets = 0, stopEnables = 0;

  void setStatus(const std::string& t) override {
    status = t;
    statusLog.push_back(t);
  }
  void setVerdict(const std::string& t) override { verdict = t; }
  void setStartCaption(const std::string& t) override { caption = t; }
  void enable(control c, bool on) override {
    enabled[c] = on;
    if (c == control::startStop && on && caption == "Stop") stopEnables++;
  }
  void focusHost() override { focus++; }
  std::string hostText() override { return host; }
  void renderGrid(const std::vector<rowData>& rows) override { grids.push_back(rows); }
  void resetGrid() override { resets++; }
  void showAssessment(const std::string& t) override { assessments.push_back(t); }
};
