#pragma once

class TDataSet;

// Links data-aware controls to a data set.
class TDataSource {
  public:
    TDataSet *DataSet = nullptr;
    bool AutoEdit = true; // typing in a control starts an edit of the row
};
