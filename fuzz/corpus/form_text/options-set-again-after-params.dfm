object Shop: TMySQLServer
  DriverKind = dtLibrary
  Protocol = ptPipe
  DriverProperties.ClientDLL = 'libmariadb.so.3'
  DriverProperties.Options.Strings = (
    'protocol=pipe')
  DatabaseName = 'sïïïïïïïïïïïïïïhop'
  Host = 'db.example'
  Port = 3307
  LoginPrompt = True
  UserName = 'ann'
  Password = 'it''s'#0'x'
  Params.Strings = (
    '[client]'
    'read_témeout=5'
    'protocol=pipe')
  Compression = True
  Options = [coInteractive, coTransactions, coProtocol41, soAutoCreate, coCompress]
DriverProperties.Options.Strings = (
    'protocol=pipe')
  object mataSource1: TDataSource
  end
end
