<#
.SYNOPSIS
A detection script for Intune (Remediations) or Configuration Manager
(a compliance setting): exit status 0 and "netrouse: ready" when no check
of netrouse --strict fails, else exit status 1 and one line naming the
failed checks. netrouse.exe must already be on the machine.
#>
param(
    [string]$NetrousePath = (Join-Path $env:ProgramFiles 'Netrouse\netrouse.exe')
)
if (-not (Test-Path -LiteralPath $NetrousePath)) {
    Write-Output ('netrouse: not found at {0}' -f $NetrousePath)
    exit 1
}
[Console]::OutputEncoding = [System.Text.Encoding]::UTF8
$json = & $NetrousePath --json --strict
$status = $LASTEXITCODE
if ($status -eq 0) {
    Write-Output 'netrouse: ready'
    exit 0
}
try {
    $report = ($json -join "`n") | ConvertFrom-Json
    $failed = @($report.checks | Where-Object { $_.status -eq 'fail' } | ForEach-Object { $_.id })
    Write-Output ('netrouse: {0} failed: {1}' -f $failed.Count, ($failed -join ', '))
} catch {
    Write-Output ('netrouse: status {0}, no report' -f $status)
}
exit 1
